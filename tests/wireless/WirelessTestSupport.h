#pragma once
// Helpers for the wireless tests: a temporary directory of the test's own,
// a listener that writes down what it is told, trace capture, and pumping the
// message loop.
#include "support/TestSystem.h"

#include <memory>
#include "rtx/gf/GfTrace.h"
#include "support/MessageLoop.h"
#include "wireless/RTXDeviceManager.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace wirelesstest
{
namespace fs = std::filesystem;

/** Points TMPDIR at a fresh directory for the scope (optionally below a
    subfolder with the given name) and removes it afterwards. */
class TempDirScope final
{
public:
    explicit TempDirScope (const std::string& subfolder = {})
    {
        root = fs::path (::testing::TempDir())
               / ("wireless-" + std::to_string (testsupport::currentProcessId()) + "-"
                  + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all (root);
        dir = subfolder.empty() ? root : root / fs::u8path (subfolder);
        fs::create_directories (dir);
        redirect = std::make_unique<testsupport::ScopedTempDirectory> (dir.string());
    }

    ~TempDirScope()
    {
        redirect.reset();
        std::error_code ignored;
        fs::remove_all (root, ignored);
    }

    fs::path dir;

private:
    fs::path root;
    std::unique_ptr<testsupport::ScopedTempDirectory> redirect;
};

/** Writes down every call as text: "connected 1", "progress 40", "complete",
    "ended failed", "another program". */
class Recorder final : public RTXDeviceManagerListener
{
public:
    explicit Recorder (std::string name = {}) : prefix (std::move (name)) {}

    void rtxConnectionChanged (bool connected) override { note ("connected " + std::to_string (connected ? 1 : 0)); }
    void rtxProgressChanged (int percent) override { note ("progress " + std::to_string (percent)); }
    void rtxUpdateComplete() override { note ("complete"); }
    void rtxUpdateEnded (RTXUpdateOutcome outcome) override { note (std::string ("ended ") + rtxUpdateOutcomeText (outcome)); }
    void rtxAnotherProgramChanged (bool updating) override { note (updating ? "another program" : "no other program"); }

    std::vector<std::string> calls;
    /** Every call is also written here, when set (for the order among several recorders). */
    std::vector<std::string>* shared = nullptr;
    /** Runs after every call, inside it. */
    std::function<void()> after;

    bool has (const std::string& call) const { return std::find (calls.begin(), calls.end(), call) != calls.end(); }
    std::vector<int> progress() const
    {
        std::vector<int> values;
        for (const auto& c : calls)
            if (c.rfind ("progress ", 0) == 0)
                values.push_back (std::stoi (c.substr (9)));
        return values;
    }

private:
    void note (const std::string& call)
    {
        calls.push_back (call);
        if (shared != nullptr)
            shared->push_back (prefix + call);
        if (after)
            after();
    }

    std::string prefix;
};

/** Catches the trace lines of the radio side for the scope (any thread). */
class TraceCapture final
{
public:
    TraceCapture()
    {
        current() = this;
        previous = GfTraceSink;
        GfTraceSink = &TraceCapture::sink;
    }
    ~TraceCapture()
    {
        GfTraceSink = previous;
        current() = nullptr;
    }

    bool contains (const std::string& text) const
    {
        const std::lock_guard<std::mutex> hold (lock);
        for (const auto& line : lines)
            if (line.find (text) != std::string::npos)
                return true;
        return false;
    }

    /** The last lines caught, one per line: for the message of a failed wait. */
    std::string tail (std::size_t count = 40) const
    {
        const std::lock_guard<std::mutex> hold (lock);
        std::string text;
        for (auto i = lines.size() - std::min (count, lines.size()); i < lines.size(); ++i)
            text += lines[i] + (! lines[i].empty() && lines[i].back() == '\n' ? "" : "\n");
        return text;
    }

private:
    static TraceCapture*& current()
    {
        static TraceCapture* instance = nullptr;
        return instance;
    }
    static void sink (const char* text, std::size_t length)
    {
        if (std::getenv ("VARNOK_TRACE_ECHO") != nullptr)
            std::fwrite (text, 1, length, stderr);
        if (auto* self = current())
        {
            const std::lock_guard<std::mutex> hold (self->lock);
            self->lines.emplace_back (text, length);
        }
    }

    mutable std::mutex lock;
    std::vector<std::string> lines;
    GfTraceSinkFn previous;
};

using testsupport::pumpFor;
using testsupport::pumpUntil;
} // namespace wirelesstest
