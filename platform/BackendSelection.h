#pragma once
// Internal to platform/: which backend of one kind the program uses. Each kind
// has the system's own and may have others (simulated ones for the tests and
// the demo); the code above platform/ only ever asks for the selected one.
#include <atomic>

namespace platform
{
template <typename Backend>
class BackendSelection final
{
public:
    /** The selected backend, or the system's when none was selected. */
    Backend& get(Backend& (*system)()) const
    {
        Backend* backend = selected.load(std::memory_order_acquire);
        return backend != nullptr ? *backend : system();
    }

    /** What was selected; null for the system's. */
    Backend* current() const { return selected.load(std::memory_order_acquire); }

    /** Selects backend (null: the system's again). */
    void select(Backend* backend) { selected.store(backend, std::memory_order_release); }

private:
    std::atomic<Backend*> selected{ nullptr };
};
} // namespace platform
