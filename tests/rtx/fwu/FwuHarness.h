#pragma once
// A framework with the engine and a test driver: mails the engine sends are
// collected (and, when a virtual radio module is attached, handed to it);
// mails are delivered as if the device had sent them; trace lines and the
// engine's status and progress reports are recorded; time is a manual clock.
#include "platform/Clock.h"
#include "rtx/fwu/GfApiTrace.h"
#include "rtx/fwu/GfFwu.h"
#include "rtx/gf/Gf.h"
#include "sim/VirtualRadioModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace fwutest
{
struct Report
{
    char kind;          // 'S' status, 'P' progress
    uint16_t deviceNr;
    uint8_t status;     // current status (S)
    uint8_t state;      // progress state (P)
    uint8_t percent;    // progress percent (P)
    std::string selectedFile;
    uint8_t update = FWU_UPDATE_NONE; // what became of its update (S)
};

struct Harness
{
    static Harness*& current()
    {
        static Harness* instance = nullptr;
        return instance;
    }

    platform::ManualClock clock{ 1000, 0 };
    std::vector<std::vector<uint8_t>> sent;  // payloads, in order
    std::vector<uint8_t> sentSourceTasks;
    std::vector<std::string> lines;          // trace lines without stamp and markup
    std::vector<Report> reports;
    sim::VirtualRadioModule* module = nullptr;
    GfTraceFlagsType savedFlags = GfTraceFlags;

    static uint8_t transmit(GfClassDescriptor*, GfMailHeader* mail)
    {
        Harness* h = current();
        const uint8_t* payload = GfMailPayload(mail);
        h->sent.emplace_back(payload, payload + mail->length);
        h->sentSourceTasks.push_back(mail->sourceTask);
        if (h->module != nullptr)
            h->module->receiveFromHost(payload, mail->length);
        return 1;
    }

    static void sink(const char* text, size_t length)
    {
        std::string line(text, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // "<pre>hh:mm:ss:mmm: message</pre>": keep the message.
        if (line.rfind("<pre>", 0) == 0 && line.size() >= 5 + 14)
            line = line.substr(5 + 14);
        if (line.size() >= 6 && line.compare(line.size() - 6, 6, "</pre>") == 0)
            line.resize(line.size() - 6);
        current()->lines.push_back(line);
    }

    static void onStatus(GfFwuClass*, FwuDevice* unit)
    {
        current()->reports.push_back({ 'S', unit->deviceNr, FwuDeviceCurrentStatus(unit), 0, 0,
                                       unit->selectedFile != nullptr ? unit->selectedFile : "", unit->update });
    }
    static void onProgress(GfFwuClass*, FwuDevice* unit)
    {
        current()->reports.push_back({ 'P', unit->deviceNr, 0, unit->progressState, unit->progressPercent, "" });
    }

    static GfDriverClass& driver()
    {
        static GfDriverClass d = { { GF_BASE_DRIVER, GF_DRIVER_BASE_VERSION, sizeof(GfDriverClass), "TestDriver",
                                     0x100, sizeof(GfDriverClass), nullptr, nullptr, 0, {} },
                                   0, transmit, { nullptr, nullptr }, "", GF_ANY_DEVICE_ID, nullptr, nullptr };
        return d;
    }

    Harness()
    {
        current() = this;
        static GfClassDescriptor* registry[] = { &driver().common, &GfApiTrace.common, &GfFwu.component.common,
                                                 nullptr };
        GfTraceFlags.output = 0;
        GfTraceFlags.stamp = 0;
        GfTraceFlags.classes = 0xFF;
        GfTraceSink = &Harness::sink;
        GfTimerHook = nullptr;
        GfStateHook = nullptr;
        GfSetRegistry(registry);
        GfInitialize();
        GfDriverPresence(&driver(), GF_DEVICE_PRESENT);
        GfFwu.EvtStatus = &Harness::onStatus;
        GfFwu.EvtProgress = &Harness::onProgress;
        clear();
    }

    ~Harness()
    {
        GfShutdown();
        GfFwu.EvtStatus = nullptr;
        GfFwu.EvtProgress = nullptr;
        GfTraceSink = &GfTraceStandardOutput;
        GfTraceFlags = savedFlags;
        current() = nullptr;
    }

    void clear()
    {
        sent.clear();
        sentSourceTasks.clear();
        lines.clear();
        reports.clear();
    }

    /** A mail from the device. */
    void deliver(std::vector<uint8_t> mail)
    {
        GfMailDeliver(1, mail.data(), static_cast<uint16_t>(mail.size()));
    }

    /** Moves time on and lets the framework's timers run. */
    void advance(uint32_t ms)
    {
        clock.advanceMs(ms);
        GfTimerTick();
    }

    /** Routes the engine's mails to the module and the module's back, until both are quiet. */
    void attach(sim::VirtualRadioModule& m)
    {
        module = &m;
        m.setSender([](uint8_t task, const uint8_t* mail, size_t length) {
            std::vector<uint8_t> copy(mail, mail + length);
            GfMailDeliver(task, copy.data(), static_cast<uint16_t>(copy.size()));
        });
    }

    std::vector<uint16_t> sentPrimitives() const
    {
        std::vector<uint16_t> p;
        for (const auto& m : sent)
            p.push_back(static_cast<uint16_t>(m[0] | m[1] << 8));
        return p;
    }

    bool hasLine(const std::string& text) const
    {
        for (const auto& l : lines)
            if (l == text)
                return true;
        return false;
    }
};

// Little-endian mail building for the tests.
struct Mail
{
    std::vector<uint8_t> b;
    explicit Mail(uint16_t primitive) { u16(primitive); }
    Mail& u8(uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Mail& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Mail& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Mail& bytes(const uint8_t* p, size_t n)
    {
        b.insert(b.end(), p, p + n);
        return *this;
    }
    operator std::vector<uint8_t>() const { return b; }
};

inline uint16_t rd16(const std::vector<uint8_t>& m, size_t at) { return static_cast<uint16_t>(m[at] | m[at + 1] << 8); }
inline uint32_t rd32(const std::vector<uint8_t>& m, size_t at) { return rd16(m, at) | static_cast<uint32_t>(rd16(m, at + 2)) << 16; }
} // namespace fwutest
