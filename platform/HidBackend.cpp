/*
 * Keeps the process-wide choice of HID backend in one atomic pointer, where null stands for the
 * system's, and holds small text helpers for ids.
 */
#include "platform/Hid.h"

#include <atomic>
#include <cstdio>

namespace platform
{
namespace
{
std::atomic<HidBackend*> selected{ nullptr };
} // namespace

HidBackend& hidBackend()
{
    HidBackend* backend = selected.load(std::memory_order_acquire);
    return backend != nullptr ? *backend : systemHidBackend();
}

void selectHidBackend(HidBackend& backend) { selected.store(&backend, std::memory_order_release); }

// The earlier backend is read before the new one is selected. Nested scopes must end in reverse
// order to restore it.
ScopedHidBackend::ScopedHidBackend(HidBackend& backend) : previous(hidBackend())
{
    selectHidBackend(backend);
}

ScopedHidBackend::~ScopedHidBackend() { selectHidBackend(previous); }

std::string toLowerAscii(std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string hidMatchText(std::uint16_t vendorId, std::uint16_t productId)
{
    // Four hex digits per 16-bit id make 17 characters, 18 with the terminator.
    char text[20];
    std::snprintf(text, sizeof text, "vid_%04x&pid_%04x", vendorId, productId);
    return text;
}
} // namespace platform
