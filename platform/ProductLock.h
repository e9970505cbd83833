#pragma once
// One program at a time with the maker's products on this computer. While a
// program of ours updates a product it holds this lock; every other program
// of ours, of any user, sees it and leaves the products alone: two programs
// that talk to one product read each other's replies, and one's version
// request reaching a bootloader that the other is writing spoils the update.
//
// Linux: an advisory lock on a file that every user may open (under
// /run/lock); Windows: a named mutex in the global namespace that every user
// may wait for. Either way the system releases it when the holder dies.
#include <memory>
#include <string>

namespace platform
{
/** A held lock; destroying it releases it. */
class ProductLockHold
{
public:
    virtual ~ProductLockHold() = default;

protected:
    ProductLockHold() = default;
    ProductLockHold(const ProductLockHold&) = delete;
    ProductLockHold& operator=(const ProductLockHold&) = delete;
};

class ProductLockBackend
{
public:
    virtual ~ProductLockBackend() = default;

    enum class Outcome
    {
        taken,
        heldElsewhere,  // another program holds it
        unavailable     // the system offers no such lock here; failure says why
    };

    /** Takes the lock for this program. Taken again in the same program, it
        is held until the last hold is gone. Null unless taken. Take and
        release on the same thread (a Windows mutex belongs to its thread). */
    virtual std::unique_ptr<ProductLockHold> take(Outcome& outcome, std::string& failure) = 0;

    /** Whether another program holds the lock now (never this one's). */
    virtual bool heldElsewhere() = 0;

protected:
    ProductLockBackend() = default;
    ProductLockBackend(const ProductLockBackend&) = delete;
    ProductLockBackend& operator=(const ProductLockBackend&) = delete;
};

/** The system's lock. Its place (a file's path on Linux, a mutex's name on
    Windows) can be moved with the environment variable VARNOK_PRODUCT_LOCK,
    for tests that must not meet other programs on the machine. */
ProductLockBackend& systemProductLockBackend();
ProductLockBackend& productLockBackend();

class ScopedProductLockBackend final
{
public:
    explicit ScopedProductLockBackend(ProductLockBackend& backend);
    ~ScopedProductLockBackend();
    ScopedProductLockBackend(const ScopedProductLockBackend&) = delete;
    ScopedProductLockBackend& operator=(const ScopedProductLockBackend&) = delete;

private:
    ProductLockBackend* previous;
};

/** The environment variable that moves the lock. */
constexpr const char* kProductLockVariable = "VARNOK_PRODUCT_LOCK";
} // namespace platform
