// The products' lock on Windows: a named mutex in the global namespace, so
// that every session's programs meet it, with an access list that lets every
// user wait for it and release it. The system releases a mutex whose owner
// dies (the next waiter is told it was abandoned, and owns it).
#include "platform/ProductLock.h"
#include "platform/windows/Win32.h"

#include <sddl.h>

#include <cstdlib>
#include <mutex>

namespace platform
{
namespace
{
constexpr DWORD kMutexRights = SYNCHRONIZE | MUTEX_MODIFY_STATE;

/** How long taking waits for a program that only looks (heldElsewhere()
    owns the mutex for a moment); an update holds it for minutes. */
constexpr DWORD kLookerGraceMs = 250;

std::wstring mutexName()
{
    wchar_t moved[256];
    const DWORD length = ::GetEnvironmentVariableW(L"VARNOK_PRODUCT_LOCK", moved, 256);
    if (length > 0 && length < 256)
        return std::wstring(moved, length);
    return L"Global\\VarnokFirmwareUpdater.Products";
}

/** Opens the mutex, making it when it is missing: everyone may wait for it
    and release it, nobody but its maker may change its rights. */
HANDLE openMutex(bool create, std::string& failure)
{
    const std::wstring name = mutexName();
    HANDLE mutex = ::OpenMutexW(kMutexRights, FALSE, name.c_str());
    if (mutex == nullptr && create)
    {
        SECURITY_ATTRIBUTES attributes{};
        attributes.nLength = sizeof attributes;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // World: SYNCHRONIZE | MUTEX_MODIFY_STATE; the system and the
        // administrators: all.
        if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x00100001;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)",
                                                                   SDDL_REVISION_1, &descriptor, nullptr))
            attributes.lpSecurityDescriptor = descriptor;
        mutex = ::CreateMutexW(&attributes, FALSE, name.c_str());
        const DWORD error = ::GetLastError();
        if (descriptor != nullptr)
            ::LocalFree(descriptor);
        if (mutex == nullptr && error == ERROR_ACCESS_DENIED)
            mutex = ::OpenMutexW(kMutexRights, FALSE, name.c_str());
        if (mutex == nullptr)
            ::SetLastError(error);
    }
    if (mutex == nullptr && create)
        failure = "the lock could not be made (error " + std::to_string(::GetLastError()) + ")";
    return mutex;
}

class MutexProductLockBackend;

class MutexLockHold final : public ProductLockHold
{
public:
    explicit MutexLockHold(MutexProductLockBackend& owner) : backend(owner) {}
    ~MutexLockHold() override;

private:
    MutexProductLockBackend& backend;
};

class MutexProductLockBackend final : public ProductLockBackend
{
public:
    std::unique_ptr<ProductLockHold> take(Outcome& outcome, std::string& failure) override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (holds > 0)
        {
            ++holds;
            outcome = Outcome::taken;
            return std::make_unique<MutexLockHold>(*this);
        }
        HANDLE mutex = openMutex(true, failure);
        if (mutex == nullptr)
        {
            outcome = Outcome::unavailable;
            return nullptr;
        }
        const DWORD waited = ::WaitForSingleObject(mutex, kLookerGraceMs);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        {
            held = mutex;
            holds = 1;
            outcome = Outcome::taken;
            return std::make_unique<MutexLockHold>(*this);
        }
        ::CloseHandle(mutex);
        if (waited == WAIT_TIMEOUT)
        {
            outcome = Outcome::heldElsewhere;
        }
        else
        {
            outcome = Outcome::unavailable;
            failure = "the lock could not be taken (error " + std::to_string(::GetLastError()) + ")";
        }
        return nullptr;
    }

    bool heldElsewhere() override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (holds > 0)
            return false;
        std::string failure;
        HANDLE mutex = openMutex(false, failure);
        if (mutex == nullptr)
            return false;  // nobody has made it: nobody holds it
        // Owning it for a moment is the only way to ask; a program that
        // takes it meanwhile finds it owned and is told so.
        const DWORD waited = ::WaitForSingleObject(mutex, 0);
        const bool owned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        if (owned)
            ::ReleaseMutex(mutex);
        ::CloseHandle(mutex);
        return waited == WAIT_TIMEOUT;
    }

    void release()
    {
        std::lock_guard<std::mutex> guard(lock);
        if (holds > 0 && --holds == 0)
        {
            ::ReleaseMutex(held);
            ::CloseHandle(held);
            held = nullptr;
        }
    }

private:
    std::mutex lock;
    int holds = 0;
    HANDLE held = nullptr;
};

MutexLockHold::~MutexLockHold() { backend.release(); }
} // namespace

ProductLockBackend& systemProductLockBackend()
{
    static MutexProductLockBackend backend;
    return backend;
}
} // namespace platform
