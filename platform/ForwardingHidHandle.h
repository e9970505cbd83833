#pragma once
// A handle that passes every call on to another one, for wrappers that pace
// or watch some of the calls (the demos' slow flash, a recorder of traffic):
// they override what they change and inherit the rest. duplicate() is left
// to them, since the copy must be wrapped the same way.
#include "platform/Hid.h"

#include <utility>

namespace platform
{
class ForwardingHidHandle : public HidHandle
{
public:
    const std::string& path() const override { return inner->path(); }
    void close() override { inner->close(); }
    bool isOpen() const override { return inner->isOpen(); }
    int getAttributes(HidAttributes& out) override { return inner->getAttributes(out); }
    int getCapabilities(HidCapabilities& out) override { return inner->getCapabilities(out); }
    int getManufacturerString(std::u16string& out) override { return inner->getManufacturerString(out); }
    int getProductString(std::u16string& out) override { return inner->getProductString(out); }
    int getSerialNumberString(std::u16string& out) override { return inner->getSerialNumberString(out); }
    int getIndexedString(std::uint8_t index, std::u16string& out) override
    {
        return inner->getIndexedString(index, out);
    }
    int getInputBufferCount(std::uint32_t& out) override { return inner->getInputBufferCount(out); }
    int setInputBufferCount(std::uint32_t count) override { return inner->setInputBufferCount(count); }

    HidIoResult writeReport(const std::uint8_t* report, std::size_t length, std::uint32_t timeoutMs,
                            Event* const* stopEvents, int stopCount) override
    {
        return inner->writeReport(report, length, timeoutMs, stopEvents, stopCount);
    }
    HidIoResult readReport(std::uint8_t* buffer, std::size_t capacity, std::uint32_t timeoutMs,
                           Event* const* stopEvents, int stopCount) override
    {
        return inner->readReport(buffer, capacity, timeoutMs, stopEvents, stopCount);
    }

protected:
    explicit ForwardingHidHandle(HidHandlePtr handle) : inner(std::move(handle)) {}

    const HidHandlePtr inner;
};
} // namespace platform
