// The Windows HID backend: device interfaces of the HID class, found through
// SetupAPI and described by hid.dll.
//
// What each interface tells the rest of the program, and where it comes from:
// - path and identity: the device interface path, as the enumeration spells
//   it ("\\?\hid#vid_2a3c&pid_00ab#...#{4d1e55b2-...}"); the system compares
//   such paths without regard to case, and so does everything here;
// - vendor and product id, release number: HidD_GetAttributes;
// - usage page, report lengths and ids: the preparsed data (HidP_GetCaps,
//   HidP_GetSpecificValueCaps, HidP_GetSpecificButtonCaps);
// - texts: HidD_Get*String and HidD_GetIndexedString.
//
// Reports travel with overlapped ReadFile and WriteFile, each call with its
// own completion event, waited for together with the stop events and the
// handle's close event; a wait that ends any other way than by completion
// cancels that one request (CancelIoEx) and waits for the cancellation to
// land before its buffer goes.
//
// The monitor runs the device watcher of the RTX side: a thread of its own at
// time-critical priority with a hidden message-only window that registers for
// the HID class's interface notifications. A handle that the arrival callback
// opens on that thread is registered for handle notifications too, so that
// the system's query-remove request reaches the watcher, which reports the
// interface removed and closes the handles, letting the removal go ahead.
#include "platform/windows/WindowsHid.h"

#include "platform/CallGate.h"
#include "platform/Hid.h"

#include <dbt.h>
#include <setupapi.h>
// MinGW's hid.dll headers declare C functions without saying so to C++.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform
{
namespace
{
constexpr std::size_t kMaxReportBytes = 4096;
constexpr DWORD kMaxInterfaceDetailBytes = 4096;
constexpr unsigned kWindowClassAttempts = 50;
constexpr DWORD kWatcherExitCode = 0xDEAD;
constexpr ULONG kMaxStringBytes = 4093;  // the most hid.dll hands over for one text

GUID hidClass()
{
    GUID guid{};
    ::HidD_GetHidGuid(&guid);
    return guid;
}

std::string lowerPath(const std::string& path) { return toLowerAscii(path); }

bool samePath(const std::string& a, const std::string& b) { return lowerPath(a) == lowerPath(b); }

// ----------------------------------------------------------------------------
// Enumeration and facts

/** The paths of every present interface of the HID class, in the order the
    system lists them. */
std::vector<std::wstring> presentInterfacePaths()
{
    std::vector<std::wstring> paths;
    const GUID guid = hidClass();
    HDEVINFO set = ::SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return paths;
    std::vector<BYTE> detailBytes(kMaxInterfaceDetailBytes);
    for (DWORD index = 0;; ++index)
    {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!::SetupDiEnumDeviceInterfaces(set, nullptr, &guid, index, &data))
            break;
        DWORD required = 0;
        ::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
        // A detail that does not fit is skipped, never cut: a cut path
        // would name another interface, or none.
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || required > kMaxInterfaceDetailBytes)
            continue;
        std::fill(detailBytes.begin(), detailBytes.end(), 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detailBytes.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr))
            continue;
        // The path ends at its terminator or at the end of what was asked for.
        const std::size_t chars = (required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
        paths.emplace_back(detail->DevicePath, wcsnlen(detail->DevicePath, chars));
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return paths;
}

int lastErrno() { return errnoFromWin32(::GetLastError()); }

int readAttributes(HANDLE device, HidAttributes& out)
{
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!::HidD_GetAttributes(device, &attributes))
        return ::GetLastError() != ERROR_SUCCESS ? lastErrno() : EIO;
    out.vendorId = attributes.VendorID;
    out.productId = attributes.ProductID;
    out.versionNumber = attributes.VersionNumber;
    return 0;
}

/** The report id of the first value control of a direction, else of its
    first button control, else 0. */
std::uint8_t firstReportId(HIDP_REPORT_TYPE type, USHORT valueCount, USHORT buttonCount, PHIDP_PREPARSED_DATA data)
{
    if (valueCount > 0)
    {
        std::vector<HIDP_VALUE_CAPS> values(valueCount);
        USHORT length = valueCount;
        if (::HidP_GetSpecificValueCaps(type, 0, 0, 0, values.data(), &length, data) == HIDP_STATUS_SUCCESS
            && length > 0)
            return values[0].ReportID;
    }
    if (buttonCount > 0)
    {
        std::vector<HIDP_BUTTON_CAPS> buttons(buttonCount);
        USHORT length = buttonCount;
        if (::HidP_GetSpecificButtonCaps(type, 0, 0, 0, buttons.data(), &length, data) == HIDP_STATUS_SUCCESS
            && length > 0)
            return buttons[0].ReportID;
    }
    return 0;
}

int readCapabilities(HANDLE device, HidCapabilities& out)
{
    PHIDP_PREPARSED_DATA data = nullptr;
    if (!::HidD_GetPreparsedData(device, &data))
        return ::GetLastError() != ERROR_SUCCESS ? lastErrno() : EIO;
    HIDP_CAPS caps{};
    const NTSTATUS status = ::HidP_GetCaps(data, &caps);
    if (status != HIDP_STATUS_SUCCESS)
    {
        ::HidD_FreePreparsedData(data);
        return EPROTO;
    }
    HidCapabilities c;
    c.usagePage = caps.UsagePage;
    c.usage = caps.Usage;
    c.inputReportLength = caps.InputReportByteLength;
    c.outputReportLength = caps.OutputReportByteLength;
    c.featureReportLength = caps.FeatureReportByteLength;
    c.inputReportId = firstReportId(HidP_Input, caps.NumberInputValueCaps, caps.NumberInputButtonCaps, data);
    c.outputReportId = firstReportId(HidP_Output, caps.NumberOutputValueCaps, caps.NumberOutputButtonCaps, data);
    ::HidD_FreePreparsedData(data);
    out = c;
    return 0;
}

/** Facts of an interface read through a handle without access rights, which
    the system gives also for interfaces that others hold exclusively. */
bool describe(const std::wstring& path, HidInterfaceInfo& info)
{
    HANDLE device = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return false;
    HidAttributes attributes;
    const bool known = readAttributes(device, attributes) == 0;
    HidCapabilities caps;
    const bool haveCaps = known && readCapabilities(device, caps) == 0;
    ::CloseHandle(device);
    if (!known)
        return false;
    info.path = narrow(path);
    info.identity = info.path;
    info.vendorId = attributes.vendorId;
    info.productId = attributes.productId;
    info.releaseNumber = attributes.versionNumber;
    info.usagePage = haveCaps ? caps.usagePage : 0;
    return !info.path.empty();
}

// ----------------------------------------------------------------------------
// Handles

class WinHidHandle;

/** Every handle of this backend that is still alive, so that the monitor can
    find those its arrival callback opened. */
struct OpenHandles
{
    std::mutex lock;
    std::vector<std::weak_ptr<WinHidHandle>> handles;
};

OpenHandles& openHandles()
{
    static OpenHandles registry;
    return registry;
}

HidIoResult failed(int code)
{
    HidIoResult r;
    r.status = HidIoStatus::failed;
    r.error = code;
    return r;
}

HidIoResult done(std::size_t bytes)
{
    HidIoResult r;
    r.status = HidIoStatus::done;
    r.bytes = bytes;
    return r;
}

bool stopsValid(Event* const* stops, int count)
{
    if (count < 0 || count > kMaxWaitEvents - 2 || (count > 0 && stops == nullptr))
        return false;
    for (int i = 0; i < count; ++i)
        if (stops[i] == nullptr || !stops[i]->valid())
            return false;
    return true;
}

HidHandlePtr fail(int* error, int code)
{
    if (error != nullptr)
        *error = code;
    return nullptr;
}

/** What a failed transfer says about the device. */
int ioErrno(DWORD error)
{
    switch (error)
    {
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_OPERATION_ABORTED:  // the system ended it: the device went
        return ENODEV;
    default:
        return errnoFromWin32(error);
    }
}

class WinHidHandle final : public HidHandle
{
public:
    WinHidHandle(HANDLE device, std::string p, const HidCapabilities& c)
        : handle(device), openedPath(std::move(p)), caps(c), opener(::GetCurrentThreadId())
    {
    }
    ~WinHidHandle() override { close(); }

    /** Takes the system's handle in every case; a handle whose close event
        could not be made could not end a wait when closed and is refused. */
    static HidHandlePtr make(HANDLE device, std::string path, const HidCapabilities& caps, int* error)
    {
        auto h = std::make_shared<WinHidHandle>(device, std::move(path), caps);
        if (!h->wake.valid())
            return fail(error, EMFILE);
        OpenHandles& registry = openHandles();
        {
            std::lock_guard<std::mutex> l(registry.lock);
            auto& list = registry.handles;
            list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
            list.push_back(h);
        }
        if (error != nullptr)
            *error = 0;
        return h;
    }

    const std::string& path() const override { return openedPath; }
    DWORD openerThread() const { return opener; }
    HANDLE systemHandle() const { return handle; }

    int callsInProgress() const { return gate.callsInProgress(); }

    bool isOpen() const override { return gate.isOpen(); }

    void close() override
    {
        // The handle is closed only when no call uses it any more, so that
        // its value cannot be reused under a running call.
        gate.close(
            [this]
            {
                wake.signal();
                ::CancelIoEx(handle, nullptr);
            },
            [this] { ::CloseHandle(handle); });
    }

    HidHandlePtr duplicate(int* error) override
    {
        Use use(gate);
        if (!use)
            return fail(error, EBADF);
        HANDLE copy = nullptr;
        if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, FALSE,
                               DUPLICATE_SAME_ACCESS))
            return fail(error, lastErrno());
        return make(copy, openedPath, caps, error);
    }

    int getAttributes(HidAttributes& out) override
    {
        Use use(gate);
        return use ? readAttributes(handle, out) : EBADF;
    }

    int getCapabilities(HidCapabilities& out) override
    {
        Use use(gate);
        return use ? readCapabilities(handle, out) : EBADF;
    }

    int getManufacturerString(std::u16string& out) override { return text(&::HidD_GetManufacturerString, out); }
    int getProductString(std::u16string& out) override { return text(&::HidD_GetProductString, out); }
    int getSerialNumberString(std::u16string& out) override { return text(&::HidD_GetSerialNumberString, out); }

    int getIndexedString(std::uint8_t index, std::u16string& out) override
    {
        Use use(gate);
        if (!use)
            return EBADF;
        wchar_t buffer[kMaxStringBytes / sizeof(wchar_t) + 1] = {};
        if (!::HidD_GetIndexedString(handle, index, buffer, kMaxStringBytes))
        {
            // The device stalls the request for an index it has no text at.
            const DWORD e = ::GetLastError();
            return e == ERROR_GEN_FAILURE || e == ERROR_INVALID_PARAMETER || e == ERROR_SUCCESS ? ENOENT : ioErrno(e);
        }
        return store(buffer, out);
    }

    int getInputBufferCount(std::uint32_t& out) override
    {
        Use use(gate);
        if (!use)
            return EBADF;
        ULONG count = 0;
        if (!::HidD_GetNumInputBuffers(handle, &count))
            return lastErrno();
        out = count;
        return 0;
    }

    int setInputBufferCount(std::uint32_t count) override
    {
        Use use(gate);
        if (!use)
            return EBADF;
        return ::HidD_SetNumInputBuffers(handle, count) ? 0 : EINVAL;
    }

    HidIoResult writeReport(const std::uint8_t* report, std::size_t length, std::uint32_t timeoutMs,
                            Event* const* stopEvents, int stopCount) override
    {
        Use use(gate);
        if (!use)
            return failed(EBADF);
        if (report == nullptr || length == 0 || length > kMaxReportBytes || !stopsValid(stopEvents, stopCount))
            return failed(EINVAL);
        // The HID class takes exactly the output report length; a shorter
        // report goes out padded with zeros, a longer one not at all.
        const std::size_t wanted = caps.outputReportLength != 0 ? caps.outputReportLength : length;
        if (length > wanted)
            return failed(EINVAL);
        std::vector<std::uint8_t> buffer(wanted, 0);
        std::memcpy(buffer.data(), report, length);
        DWORD moved = 0;
        const HidIoResult r = transfer(true, buffer.data(), static_cast<DWORD>(wanted), timeoutMs, stopEvents,
                                       stopCount, moved);
        return r.ok() ? done(length) : r;
    }

    HidIoResult readReport(std::uint8_t* buffer, std::size_t capacity, std::uint32_t timeoutMs,
                           Event* const* stopEvents, int stopCount) override
    {
        Use use(gate);
        if (!use)
            return failed(EBADF);
        if (buffer == nullptr || capacity == 0 || !stopsValid(stopEvents, stopCount))
            return failed(EINVAL);
        // The HID class hands over whole reports only, into a buffer of at
        // least the input report length; a longer report than the caller
        // takes is cut here.
        const std::size_t length = caps.inputReportLength != 0 ? caps.inputReportLength : kMaxReportBytes;
        std::vector<std::uint8_t> report(length, 0);
        DWORD moved = 0;
        const HidIoResult r = transfer(false, report.data(), static_cast<DWORD>(length), timeoutMs, stopEvents,
                                       stopCount, moved);
        if (!r.ok())
            return r;
        if (moved == 0)
            return failed(ENODEV);
        const std::size_t bytes = std::min<std::size_t>(moved, capacity);
        std::memcpy(buffer, report.data(), bytes);
        return done(bytes);
    }

private:
    using Use = CallGate::Use;

    using StringQuery = BOOLEAN(__stdcall*)(HANDLE, PVOID, ULONG);

    int text(StringQuery query, std::u16string& out)
    {
        Use use(gate);
        if (!use)
            return EBADF;
        wchar_t buffer[kMaxStringBytes / sizeof(wchar_t) + 1] = {};
        if (!query(handle, buffer, kMaxStringBytes))
        {
            const DWORD e = ::GetLastError();
            return e == ERROR_GEN_FAILURE || e == ERROR_INVALID_PARAMETER || e == ERROR_SUCCESS ? ENOENT : ioErrno(e);
        }
        return store(buffer, out);
    }

    static int store(const wchar_t* text, std::u16string& out)
    {
        const std::size_t length = wcsnlen(text, kMaxStringBytes / sizeof(wchar_t));
        if (length == 0)
            return ENOENT;
        out.assign(reinterpret_cast<const char16_t*>(text), length);
        return 0;
    }

    /** One overlapped read or write, waited for with the limit, the stop
        events and the close event. Whatever ends the wait, the request is
        finished (completed or cancelled) before this returns. */
    HidIoResult transfer(bool write, std::uint8_t* data, DWORD length, std::uint32_t timeoutMs, Event* const* stops,
                         int stopCount, DWORD& moved)
    {
        OVERLAPPED overlapped{};
        overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (overlapped.hEvent == nullptr)
            return failed(ENOMEM);
        const BOOL immediate = write ? ::WriteFile(handle, data, length, nullptr, &overlapped)
                                     : ::ReadFile(handle, data, length, nullptr, &overlapped);
        if (!immediate && ::GetLastError() != ERROR_IO_PENDING)
        {
            const DWORD e = ::GetLastError();
            ::CloseHandle(overlapped.hEvent);
            return failed(ioErrno(e));
        }
        HANDLE waits[kMaxWaitEvents];
        waits[0] = overlapped.hEvent;
        waits[1] = win32Handle(wake);
        for (int i = 0; i < stopCount; ++i)
            waits[2 + i] = win32Handle(*stops[i]);
        const DWORD limit = timeoutMs == kWaitForever ? INFINITE : timeoutMs;
        const DWORD woke = ::WaitForMultipleObjects(static_cast<DWORD>(2 + stopCount), waits, FALSE, limit);

        HidIoResult result;
        if (woke != WAIT_OBJECT_0)
            ::CancelIoEx(handle, &overlapped);
        if (::GetOverlappedResult(handle, &overlapped, &moved, TRUE))
        {
            // Also when it completed just as the wait ended another way: the
            // report went out, or came in, and is not lost.
            result = done(moved);
        }
        else if (woke == WAIT_OBJECT_0)
        {
            result = failed(ioErrno(::GetLastError()));
        }
        else if (woke == WAIT_TIMEOUT)
        {
            result.status = HidIoStatus::timedOut;
            result.error = ETIMEDOUT;
        }
        else if (woke == WAIT_OBJECT_0 + 1)
        {
            result = failed(EBADF);
        }
        else if (woke >= WAIT_OBJECT_0 + 2 && woke < WAIT_OBJECT_0 + 2 + static_cast<DWORD>(stopCount))
        {
            result.status = HidIoStatus::stopped;
            result.stopIndex = static_cast<int>(woke - WAIT_OBJECT_0 - 2);
        }
        else
        {
            result = failed(EBADF);  // a stop event destroyed under the wait
        }
        ::CloseHandle(overlapped.hEvent);
        return result;
    }

    CallGate gate;
    const HANDLE handle;
    const std::string openedPath;
    const HidCapabilities caps;
    const DWORD opener;
    Event wake{ Event::Reset::manual };  // signalled by close() to end waits
};

// ----------------------------------------------------------------------------
// Monitor

class WinHidMonitor final : public HidMonitor
{
public:
    explicit WinHidMonitor(HidMonitorCallback cb) : callback(std::move(cb)) {}

    ~WinHidMonitor() override
    {
        if (thread == nullptr)
            return;
        stop.signal();
        // Joined without a limit: nothing may be reported once destroyed.
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
    }

    /** Starts the watcher thread: created suspended, given time-critical
        priority, then let run. 0 or an errno value. */
    int start()
    {
        if (!stop.valid())
            return EMFILE;
        thread = ::CreateThread(nullptr, 0, &WinHidMonitor::threadMain, this, CREATE_SUSPENDED, nullptr);
        if (thread == nullptr)
            return lastErrno();
        ::SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
        ::ResumeThread(thread);
        return 0;
    }

    HWND notificationWindow() const { return window.load(); }
    std::wstring windowClass() const
    {
        std::lock_guard<std::mutex> l(classLock);
        return className;
    }

private:
    struct Watched
    {
        std::string path;
        HANDLE systemHandle;  // its value, to match notifications by
        HDEVNOTIFY notification;
        std::weak_ptr<WinHidHandle> handle;
    };

    static DWORD WINAPI threadMain(void* self)
    {
        static_cast<WinHidMonitor*>(self)->run();
        return kWatcherExitCode;
    }

    void run()
    {
        // Notifications are registered before the first enumeration, so an
        // interface that arrives meanwhile is seen twice at most, and
        // reported once.
        createWindow();
        for (const std::wstring& path : presentInterfacePaths())
        {
            HidInterfaceInfo info;
            if (describe(path, info))
                arrived(info);
        }
        callback(HidMonitorEvent::initialEnumerationDone, nullptr);

        HANDLE stopHandle = win32Handle(stop);
        for (;;)
        {
            const DWORD woke = ::MsgWaitForMultipleObjectsEx(1, &stopHandle, INFINITE, QS_ALLINPUT,
                                                             MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
            if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED)
                break;
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            {
                if (message.message == WM_QUIT)
                    break;
                ::DispatchMessageW(&message);
            }
        }
        destroyWindow();
    }

    void createWindow()
    {
        HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClassInfo{};
        windowClassInfo.cbSize = sizeof windowClassInfo;
        windowClassInfo.lpfnWndProc = &WinHidMonitor::windowProcedure;
        windowClassInfo.hInstance = instance;
        std::wstring name;
        // Several watchers (of this or other programs' modules) may live in
        // one process: the first free name of fifty is taken.
        for (unsigned i = 0; i < kWindowClassAttempts && name.empty(); ++i)
        {
            const std::wstring candidate = L"Notify" + std::to_wstring(i);
            windowClassInfo.lpszClassName = candidate.c_str();
            ::SetLastError(ERROR_SUCCESS);
            if (::RegisterClassExW(&windowClassInfo) != 0 || ::GetLastError() == ERROR_SUCCESS)
                name = candidate;
        }
        if (name.empty())
            return;  // no notifications; the first enumeration still reports
        HWND w = ::CreateWindowExW(0, name.c_str(), name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
        if (w == nullptr)
        {
            ::UnregisterClassW(name.c_str(), instance);
            return;
        }
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = hidClass();
        classNotification = ::RegisterDeviceNotificationW(w, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (classNotification == nullptr)
        {
            ::DestroyWindow(w);
            ::UnregisterClassW(name.c_str(), instance);
            return;
        }
        {
            std::lock_guard<std::mutex> l(classLock);
            className = name;
        }
        window.store(w);
    }

    void destroyWindow()
    {
        for (Watched& w : watched)
            ::UnregisterDeviceNotification(w.notification);
        watched.clear();
        HWND w = window.exchange(nullptr);
        if (w == nullptr)
            return;
        ::UnregisterDeviceNotification(classNotification);
        ::DestroyWindow(w);
        std::lock_guard<std::mutex> l(classLock);
        ::UnregisterClassW(className.c_str(), ::GetModuleHandleW(nullptr));
        className.clear();
    }

    static LRESULT CALLBACK windowProcedure(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
        {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<WinHidMonitor*>(::GetWindowLongPtrW(w, GWLP_USERDATA));
        if (self == nullptr || message != WM_DEVICECHANGE || lParam == 0)
            return ::DefWindowProcW(w, message, wParam, lParam);
        self->deviceChange(static_cast<UINT>(wParam), reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam));
        return TRUE;  // a query-remove is never refused
    }

    void deviceChange(UINT event, const DEV_BROADCAST_HDR* header)
    {
        if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE
            && header->dbch_size >= sizeof(DEV_BROADCAST_DEVICEINTERFACE_W))
        {
            const auto* change = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
            // The name runs to its terminator within the size the system gave.
            const std::size_t chars =
                (header->dbch_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) / sizeof(wchar_t);
            const std::wstring name(change->dbcc_name, wcsnlen(change->dbcc_name, chars));
            if (event == DBT_DEVICEARRIVAL)
                interfaceArrived(name);
            else if (event == DBT_DEVICEREMOVECOMPLETE)
                release(narrow(name), true);
        }
        else if (header->dbch_devicetype == DBT_DEVTYP_HANDLE && header->dbch_size >= sizeof(DEV_BROADCAST_HANDLE))
        {
            const auto* change = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(header);
            const auto it = std::find_if(watched.begin(), watched.end(),
                                         [&](const Watched& w) { return w.systemHandle == change->dbch_handle; });
            if (it == watched.end())
                return;
            const std::string path = it->path;
            switch (event)
            {
            case DBT_DEVICEQUERYREMOVE:
                // The system asks whether the device may go: its users hear
                // of the removal and its handles close, so that it can.
                release(path, false);
                break;
            case DBT_DEVICEQUERYREMOVEFAILED:
                // It stays after all: announced again, so that it is used again.
                forget(path);
                if (const auto present = presentPathLike(path); !present.empty())
                {
                    HidInterfaceInfo info;
                    if (describe(present, info))
                        arrived(info);
                }
                break;
            case DBT_DEVICEREMOVEPENDING:
            case DBT_DEVICEREMOVECOMPLETE:
                release(path, true);
                break;
            default:
                break;
            }
        }
    }

    /** The enumeration's spelling of a path that a notification spelt in
        another letter case, so that one interface keeps one path. */
    static std::wstring presentPathLike(const std::string& path)
    {
        for (const std::wstring& present : presentInterfacePaths())
            if (samePath(narrow(present), path))
                return present;
        return {};
    }

    void interfaceArrived(const std::wstring& name)
    {
        if (known.count(lowerPath(narrow(name))) != 0)
            return;
        std::wstring path = presentPathLike(narrow(name));
        if (path.empty())
            path = name;
        HidInterfaceInfo info;
        if (describe(path, info))
            arrived(info);
    }

    void arrived(const HidInterfaceInfo& info)
    {
        if (!known.emplace(lowerPath(info.path), info).second)
            return;
        callback(HidMonitorEvent::arrived, &info);
        watchHandlesOpenedFor(info.path);
    }

    /** Registers handle notifications for the handles of this interface that
        the arrival callback opened on this thread and left open. */
    void watchHandlesOpenedFor(const std::string& path)
    {
        HWND w = window.load();
        if (w == nullptr)
            return;
        std::vector<std::shared_ptr<WinHidHandle>> opened;
        {
            OpenHandles& registry = openHandles();
            std::lock_guard<std::mutex> l(registry.lock);
            for (const auto& weak : registry.handles)
                if (auto h = weak.lock())
                    if (h->openerThread() == ::GetCurrentThreadId() && h->isOpen() && samePath(h->path(), path))
                        opened.push_back(std::move(h));
        }
        for (const auto& h : opened)
        {
            const bool already = std::any_of(watched.begin(), watched.end(),
                                             [&](const Watched& x) { return x.handle.lock() == h; });
            if (already)
                continue;
            DEV_BROADCAST_HANDLE filter{};
            filter.dbch_size = sizeof filter;
            filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
            filter.dbch_handle = h->systemHandle();
            if (HDEVNOTIFY n = ::RegisterDeviceNotificationW(w, &filter, DEVICE_NOTIFY_WINDOW_HANDLE))
                watched.push_back({ path, h->systemHandle(), n, h });
        }
    }

    /** Reports the interface removed (if it was reported present), then
        closes the handles watched for it. With forgetting, also drops their
        notifications; a query-remove keeps them, to hear whether the
        removal went ahead. */
    void release(const std::string& path, bool forgetting)
    {
        const auto it = known.find(lowerPath(path));
        if (it != known.end())
        {
            const HidInterfaceInfo info = it->second;
            known.erase(it);
            callback(HidMonitorEvent::removed, &info);
        }
        for (Watched& w : watched)
            if (samePath(w.path, path))
                if (auto h = w.handle.lock())
                    h->close();
        if (forgetting)
            forget(path);
    }

    void forget(const std::string& path)
    {
        for (auto w = watched.begin(); w != watched.end();)
        {
            if (samePath(w->path, path))
            {
                ::UnregisterDeviceNotification(w->notification);
                w = watched.erase(w);
            }
            else
            {
                ++w;
            }
        }
    }

    const HidMonitorCallback callback;
    Event stop{ Event::Reset::manual };
    HANDLE thread = nullptr;
    std::atomic<HWND> window{ nullptr };
    mutable std::mutex classLock;
    std::wstring className;                         // guarded by classLock
    HDEVNOTIFY classNotification = nullptr;         // watcher thread only
    std::map<std::string, HidInterfaceInfo> known;  // by lower-cased path; watcher thread only
    std::vector<Watched> watched;                   // watcher thread only
};

// ----------------------------------------------------------------------------
// Backend

class WinHidBackend final : public HidBackend
{
public:
    std::vector<HidInterfaceInfo> enumerate() override
    {
        std::vector<HidInterfaceInfo> result;
        for (const std::wstring& path : presentInterfacePaths())
        {
            HidInterfaceInfo info;
            if (describe(path, info))
                result.push_back(std::move(info));
        }
        return result;
    }

    HidHandlePtr open(const std::string& path, HidShare share, int* error) override
    {
        const std::wstring systemPath = widen(path);
        if (systemPath.empty())
            return fail(error, ENOENT);
        const DWORD sharing = share == HidShare::exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
        HANDLE device = ::CreateFileW(systemPath.c_str(), GENERIC_READ | GENERIC_WRITE, sharing, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (device == INVALID_HANDLE_VALUE)
            return fail(error, errnoFromWin32(::GetLastError()));
        // The report lengths fix the size of every transfer on the handle.
        HidCapabilities caps;
        readCapabilities(device, caps);
        return WinHidHandle::make(device, path, caps, error);
    }

    std::unique_ptr<HidMonitor> startMonitor(HidMonitorCallback callback, int* error) override
    {
        if (!callback)
        {
            if (error != nullptr)
                *error = EINVAL;
            return nullptr;
        }
        auto monitor = std::make_unique<WinHidMonitor>(std::move(callback));
        const int e = monitor->start();
        if (error != nullptr)
            *error = e;
        if (e != 0)
            return nullptr;
        return monitor;
    }
};
} // namespace

HidBackend& systemHidBackend()
{
    static WinHidBackend backend;
    return backend;
}

HWND notificationWindowOf(const HidMonitor& monitor)
{
    const auto* m = dynamic_cast<const WinHidMonitor*>(&monitor);
    return m != nullptr ? m->notificationWindow() : nullptr;
}

std::wstring notificationWindowClassOf(const HidMonitor& monitor)
{
    const auto* m = dynamic_cast<const WinHidMonitor*>(&monitor);
    return m != nullptr ? m->windowClass() : std::wstring();
}

HANDLE systemHandleOf(const HidHandle& handle)
{
    const auto* h = dynamic_cast<const WinHidHandle*>(&handle);
    return h != nullptr ? h->systemHandle() : INVALID_HANDLE_VALUE;
}

int callsInProgressOn(const HidHandle& handle)
{
    const auto* h = dynamic_cast<const WinHidHandle*>(&handle);
    return h != nullptr ? h->callsInProgress() : 0;
}
} // namespace platform
