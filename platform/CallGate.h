#pragma once
// The gate of a handle whose calls may run on several threads while another
// closes it: a call enters only while the handle is open, and the closer
// releases the system's object only once no call is inside any more, so
// that a descriptor or handle value cannot be reused under a running call.
#include <condition_variable>
#include <mutex>

namespace platform
{
class CallGate
{
public:
    /** Marks a call that uses the system's object; false once closed. */
    class Use
    {
    public:
        explicit Use(CallGate& g) : gate(g)
        {
            std::lock_guard<std::mutex> l(gate.lock);
            entered = !gate.closed;
            if (entered)
                ++gate.inUse;
        }
        ~Use()
        {
            if (!entered)
                return;
            std::lock_guard<std::mutex> l(gate.lock);
            if (--gate.inUse == 0)
                gate.idle.notify_all();
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        explicit operator bool() const { return entered; }

    private:
        CallGate& gate;
        bool entered = false;
    };

    bool isOpen() const
    {
        std::lock_guard<std::mutex> l(lock);
        return !closed;
    }

    int callsInProgress() const
    {
        std::lock_guard<std::mutex> l(lock);
        return inUse;
    }

    /** Refuses every later call, lets the calls inside end (wakeCalls tells
        them to), then releases the object; all under the gate's lock. Only
        the first close does anything. */
    template <typename Wake, typename Release>
    void close(Wake&& wakeCalls, Release&& release)
    {
        std::unique_lock<std::mutex> l(lock);
        if (closed)
            return;
        closed = true;
        wakeCalls();
        idle.wait(l, [this] { return inUse == 0; });
        release();
    }

private:
    mutable std::mutex lock;
    std::condition_variable idle;
    int inUse = 0;
    bool closed = false;
};
} // namespace platform
