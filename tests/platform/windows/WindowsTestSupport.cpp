/*
 * Gives the Windows tests real system objects to work on: folders with chosen access lists,
 * symbolic links, child processes, program resources and devices on an emulated HID bus. The bus
 * is driven over one loopback TCP connection, where a line goes out and the caller blocks until
 * one line comes back; HidBus methods build on that exchange and read failure from an answer that
 * does not begin with "ok". Plugging in and unplugging also poll the system's own HID list,
 * because an answer from the bus does not prove that Windows has noticed. Failures are reported
 * through return values, so the calling test decides whether to skip or fail.
 */
#include "WindowsTestSupport.h"

#include "platform/Hid.h"
#include "support/MessageLoop.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace wintest
{
namespace
{
std::wstring wide(const std::string& text)
{
    // A length of -1 makes the count include the terminating zero: "ab" gives 3, and the final
    // resize brings it back to 2. On a failed conversion the one-character buffer shrinks to an
    // empty string.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? static_cast<std::size_t>(n) : 1u, L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes)
    {
        // The high half comes first, so 0x2F becomes "2f", and each byte takes exactly two digits,
        // zeros included.
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// This must stay equal to the value available() compares with in the header, or an unconnected bus
// would pass for a connected one.
constexpr std::uintptr_t kNoConnection = ~std::uintptr_t(0);
} // namespace

bool makeFolderOpenToEverybody(const std::string& path)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    // The text is a protected list (P), so nothing is inherited from the parent, with one entry:
    // full access (FA) for Everyone (WD), passed on to files and subfolders (OICI). The descriptor
    // is allocated by the call and has to stay alive until the folder is made.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;WD)", SDDL_REVISION_1, &sd, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{ sizeof attributes, sd, FALSE };
    // This fails when the folder exists already; the rights of an existing folder are not changed.
    const bool made = ::CreateDirectoryW(wide(path).c_str(), &attributes) != FALSE;
    ::LocalFree(sd);
    return made;
}

std::string accessListOf(const std::string& path)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    // Only the descriptor itself is asked for, not pointers to its parts. It is the one allocation
    // to free, and failures come back as text in parentheses, since the result is meant for a
    // test's message.
    if (::GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &sd)
        != ERROR_SUCCESS)
        return "(unreadable)";
    LPSTR text = nullptr;
    std::string out = "(unconvertible)";
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorA(
            sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
    {
        out = text;
        ::LocalFree(text);
    }
    ::LocalFree(sd);
    return out;
}

namespace
{
/** Whether a link made here is then seen as one: a reparse point. */
bool systemKeepsLinks()
{
    // The probe runs once per process, on first use, and its answer is kept. It tries a folder
    // link only, and the file link helper relies on the same answer.
    static const bool kept = [] {
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
        // When the buffer is too small the call returns the size it needs instead of failing, so a
        // count above MAX_PATH also means there is no usable path.
        if (n == 0 || n > MAX_PATH)
            return false;
        const std::wstring base = std::wstring(temp) + L"varnok-link-probe-" + std::to_wstring(::GetCurrentProcessId());
        const std::wstring target = base + L"-target", link = base + L"-link";
        if (!::CreateDirectoryW(target.c_str(), nullptr))
            return false;
        bool seen = false;
        if (::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                  SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        {
            // These are the attributes of the link, not of its target, so a kept link shows the
            // reparse flag. Removing the link afterwards leaves the target in place, which is why
            // the two are removed separately.
            const DWORD attributes = ::GetFileAttributesW(link.c_str());
            seen = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            ::RemoveDirectoryW(link.c_str());
        }
        ::RemoveDirectoryW(target.c_str());
        return seen;
    }();
    return kept;
}
} // namespace

bool makeFileLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    if (!systemKeepsLinks())
        return false;
    // The flag lets a user without the link privilege make links where developer mode is on.
    // Without the directory flag this is a file link.
    return ::CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(),
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)
           != 0;
}

bool makeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    if (!systemKeepsLinks())
        return false;
    // Windows stores whether a link stands for a file or a folder, and a folder cannot be entered
    // through a file link, so the kind has to be given here.
    return ::CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(),
                                 SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)
           != 0;
}

unsigned anotherRunningProcessId()
{
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    unsigned found = 0;
    // The first match ends the walk. Id 0 is the idle process and doubles as the "none found"
    // result, so it is passed over. The process found may end at any moment after this.
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && found == 0; more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID != 0 && entry.th32ProcessID != ::GetCurrentProcessId())
            found = entry.th32ProcessID;
    ::CloseHandle(snapshot);
    return found;
}

HidBus::HidBus() : connection(kNoConnection)
{
    // Without the variable the object stays unconnected, which is the normal case outside the
    // emulated bus. Each early return below leaves it in that same state.
    const char* port = std::getenv("VARNOK_HIDBUS_PORT");
    if (port == nullptr)
        return;
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is decimal text and goes into the address in network byte order; the host is always
    // this machine.
    address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::closesocket(s);
        return;
    }
    // The socket is stored only once connected, so available() being true means there is a socket
    // for the destructor to close.
    connection = static_cast<std::uintptr_t>(s);
}

HidBus::~HidBus()
{
    if (available())
        ::closesocket(static_cast<SOCKET>(connection));
}

std::string HidBus::request(const std::string& line)
{
    // Failures are returned as text beginning with "error", which callers looking for "ok" treat
    // like a refusal from the bus.
    if (!available())
        return "error no bus";
    const std::string out = line + "\n";
    // The newline ends the request for the other side, so a partly sent line is useless and counts
    // as a failure.
    if (::send(static_cast<SOCKET>(connection), out.data(), static_cast<int>(out.size()), 0)
        != static_cast<int>(out.size()))
        return "error send";
    // One line answers each request, and nothing comes unasked: whatever
    // arrives up to the line's end is the answer. Read in blocks: under Wine
    // each receive is a trip through the server, and a page of data comes
    // back as two thousand characters.
    std::string answer;
    char block[4096];
    while (answer.empty() || answer.back() != '\n')
    {
        // Zero means the other side closed the connection and a negative count is an error; either
        // way a partial answer is dropped.
        const int got = ::recv(static_cast<SOCKET>(connection), block, sizeof block, 0);
        if (got <= 0)
            return "error receive";
        answer.append(block, static_cast<std::size_t>(got));
    }
    answer.pop_back();
    return answer;
}

int HidBus::add(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t release, std::uint16_t usagePage,
                std::uint8_t inputId, std::uint8_t inputBytes, std::uint8_t outputId, std::uint8_t outputBytes)
{
    char line[128];
    // Ids, release and usage page go out in hexadecimal, report ids and byte counts in decimal:
    // vendor 0x2A3C with product 8 starts the line as "add 2a3c 8".
    std::snprintf(line, sizeof line, "add %x %x %x %x %u %u %u %u", vendorId, productId, release, usagePage,
                  inputId, inputBytes, outputId, outputBytes);
    const std::string answer = request(line);
    // The number follows the three characters of "ok ", so "ok 7" gives 7.
    return answer.rfind("ok ", 0) == 0 ? std::atoi(answer.c_str() + 3) : -1;
}

int HidBus::add(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t release,
                const std::vector<std::uint8_t>& reportDescriptor)
{
    char line[64];
    // The trailing space separates the numbers from the descriptor, which is appended outside the
    // fixed buffer because its length is not bounded.
    std::snprintf(line, sizeof line, "adddescriptor %x %x %x ", vendorId, productId, release);
    const std::string answer = request(line + hex(reportDescriptor));
    return answer.rfind("ok ", 0) == 0 ? std::atoi(answer.c_str() + 3) : -1;
}

bool HidBus::remove(int device) { return request("remove " + std::to_string(device)) == "ok"; }

bool HidBus::announce(int device, const char* action)
{
    return request("announce " + std::to_string(device) + " " + action) == "ok";
}

bool HidBus::forget(int device) { return request("forget " + std::to_string(device)) == "ok"; }

namespace
{
bool listed(std::uint16_t vendorId, std::uint16_t productId)
{
    // The system is asked afresh on each call, so the result follows devices as they come and go.
    for (const auto& info : platform::systemHidBackend().enumerate())
        if (info.vendorId == vendorId && info.productId == productId)
            return true;
    return false;
}

/** Waits up to a few seconds for the condition. */
bool within(int ms, const std::function<bool()>& condition)
{
    // The condition is tested before the clock, so it runs at least once even with a limit of 0.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// How long one attempt may take; the generous limit divided by this gives the number of attempts.
constexpr int kAnnouncementMs = 5000;
} // namespace

int HidBus::plugIn(const std::function<int()>& add, std::uint16_t vendorId, std::uint16_t productId)
{
    // The division rounds down: a limit of 12000 ms would allow two attempts, and one below 5000
    // ms none, which returns -1 without plugging anything in.
    for (int tries = 0; tries < testsupport::generousWaitMs / kAnnouncementMs; ++tries)
    {
        const int device = add();
        // A refusal by the bus is final; only a device the system does not list is tried again.
        if (device < 0)
            return -1;
        if (within(kAnnouncementMs, [&] { return listed(vendorId, productId); }))
            return device;
        std::fprintf(stderr, "the emulated device %04x:%04x did not reach the HID class: plugged in again\n",
                     vendorId, productId);
        // The device goes before the next attempt, so that two with the same ids are not on the
        // bus together.
        remove(device);
    }
    return -1;
}

bool HidBus::unplug(int device, std::uint16_t vendorId, std::uint16_t productId)
{
    // The first announcement has to be accepted, or there is nothing to wait for. Later ones are
    // mere repeats, and their answers are not looked at.
    if (!announce(device, "remove"))
        return false;
    bool gone = false;
    for (int tries = 0; !gone && tries < testsupport::generousWaitMs / kAnnouncementMs; ++tries)
    {
        if (tries > 0)
            announce(device, "remove");
        gone = within(kAnnouncementMs, [&] { return !listed(vendorId, productId); });
    }
    // Announcing a removal does not take the device off the bus, so this follows whether or not
    // the system saw it leave.
    forget(device);
    return gone;
}

std::vector<std::uint8_t> HidBus::written(int device, std::size_t length)
{
    const std::string answer = request("written " + std::to_string(device) + " " + std::to_string(length));
    std::vector<std::uint8_t> bytes;
    if (answer.rfind("ok ", 0) != 0)
        return bytes;
    // Digits are read in pairs after "ok ": "ok 0aff" gives 0x0A from position 3 and 0xFF from
    // position 5.
    for (std::size_t i = 3; i + 1 < answer.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::strtoul(answer.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

bool HidBus::send(int device, const std::vector<std::uint8_t>& report)
{
    return request("send " + std::to_string(device) + " " + hex(report)) == "ok";
}

bool waitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::generousWaitMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::wstring widen(const std::string& text) { return wide(text); }

std::string narrow(const std::wstring& text)
{
    // The length is passed explicitly, so no terminator is counted and zeros inside the text
    // survive. Empty text makes the call return 0, which yields an empty string.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0u, '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr,
                              nullptr);
    return out;
}

std::wstring windowsPath(const std::string& hostPath)
{
    // Wine's own mapping where there is one; else its default drive for "/".
    using DosName = WCHAR* (CDECL*)(const char*);
    // The export exists only in Wine's kernel32, so on Windows this is null and the fallback below
    // does the work.
    const auto dosName = reinterpret_cast<DosName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (dosName != nullptr && !hostPath.empty() && hostPath[0] == '/')
        if (WCHAR* name = dosName(hostPath.c_str()))
        {
            // The name is copied before the buffer Wine allocated on the process heap is given
            // back.
            std::wstring out(name);
            ::HeapFree(::GetProcessHeap(), 0, name);
            return out;
        }
    // The fallback turns "/home/a.exe" into "Z:\home\a.exe", while a path with a drive, such as
    // "C:/a.exe", only has its slashes turned.
    std::wstring out = wide(hostPath);
    if (!out.empty() && out[0] == L'/')
        out = L"Z:" + out;
    for (auto& c : out)
        if (c == L'/')
            c = L'\\';
    return out;
}

ProcessResult runProcess(const std::wstring& commandLine, unsigned limitMs)
{
    ProcessResult result;
    // Both pipe ends are created inheritable, then the read end is withdrawn, so the child
    // receives only the end it writes to.
    SECURITY_ATTRIBUTES inherit{ sizeof inherit, nullptr, TRUE };
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return result;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // A program that reads its input finds the end at once instead of waiting on the test's
    // console.
    HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                   0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring line = commandLine;
    // The standard handles reach the child only with inheritance turned on. This process then
    // closes its own write end, because the reader would never see the end of the output while
    // that stayed open.
    const bool started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                          nullptr, &startup, &process)
                         != FALSE;
    ::CloseHandle(writeEnd);
    if (nothing != INVALID_HANDLE_VALUE)
        ::CloseHandle(nothing);
    if (!started)
    {
        result.output = "cannot start it: error " + std::to_string(::GetLastError());
        ::CloseHandle(readEnd);
        return result;
    }

    // The output is read while the program runs: a full pipe would stop it.
    struct Reader
    {
        // The thread works through pointers to this function's locals, so it has to end before the
        // function returns.
        HANDLE pipe;
        std::string* output;
    } reader{ readEnd, &result.output };
    HANDLE readerThread = ::CreateThread(
        nullptr, 0,
        [](void* context) -> DWORD {
            auto& r = *static_cast<Reader*>(context);
            char buffer[4096];
            DWORD got = 0;
            // The read fails once the last write end is closed, which is the normal way out of the
            // loop.
            while (::ReadFile(r.pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
                r.output->append(buffer, got);
            return 0;
        },
        &reader, 0, nullptr);
    // This value stays when the program does not end by itself in time, matching what a failed
    // start leaves in the result.
    DWORD code = ~0u;
    const DWORD waited = ::WaitForSingleObject(process.hProcess, limitMs);
    if (waited == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.hProcess, &code);
    else
    {
        result.output += "\n(" + std::string(waited == WAIT_TIMEOUT ? "ended at the time limit" : "lost: error ")
                         + (waited == WAIT_TIMEOUT ? "" : std::to_string(::GetLastError())) + ")";
        ::TerminateProcess(process.hProcess, ~0u);
        ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    // A process the program started may still hold the pipe: its output up
    // to here is what counts.
    if (readerThread != nullptr)
    {
        // Cancelling makes a blocked read fail and so ends the loop. The second wait has no limit
        // because the pipe and the output string must no longer be in use by the thread when they
        // are closed and returned.
        if (::WaitForSingleObject(readerThread, 5000) != WAIT_OBJECT_0)
        {
            ::CancelSynchronousIo(readerThread);
            ::WaitForSingleObject(readerThread, INFINITE);
        }
        ::CloseHandle(readerThread);
    }
    ::CloseHandle(readEnd);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    result.exitCode = code;
    return result;
}

std::string ProgramResources::text(const std::string& name) const
{
    for (const auto& t : texts)
        if (t.first == name)
            return t.second;
    // The marker tells a missing text from one that is present but empty.
    return "(none)";
}

ProgramResources resourcesOf(const std::wstring& file)
{
    ProgramResources out;
    // Loading as data runs none of the file's code, so a program can be inspected without being
    // started.
    HMODULE module = ::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr)
        return out;
    // From here the file counts as readable, even if it turns out to have no manifest or version
    // resource.
    out.readable = true;
    ::EnumResourceNamesW(
        module, MAKEINTRESOURCEW(24),
        [](HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR context) -> BOOL {
            auto& manifests = *reinterpret_cast<std::vector<std::string>*>(context);
            HRSRC found = ::FindResourceW(m, name, type);
            HGLOBAL loaded = found != nullptr ? ::LoadResource(m, found) : nullptr;
            const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
            // Resource bytes carry no terminating zero, so the text is built from the resource's
            // size.
            if (bytes != nullptr)
                manifests.emplace_back(static_cast<const char*>(bytes), ::SizeofResource(m, found));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&out.manifests));
    ::FreeLibrary(module);

    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<std::uint8_t> info(size);
    if (size == 0 || !::GetFileVersionInfoW(file.c_str(), 0, size, info.data()))
        return out;
    // The version queries return pointers into info, so nothing is freed and info must outlive
    // their use.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr)
        out.fileVersion = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS))
                          + "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "."
                          + std::to_string(LOWORD(fixed->dwFileVersionLS));
    // One entry of the translation table. Only the first is used, and the length check makes sure
    // there is one.
    struct Translation
    {
        WORD language, codePage;
    }* translations = nullptr;
    if (!::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length)
        || length < sizeof(Translation))
        return out;
    wchar_t block[64];
    for (const wchar_t* name : { L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                 L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion" })
    {
        // Language 0x0409 with code page 0x04B0 gives "\StringFileInfo\040904b0\ProductName". The
        // longest name here makes 41 characters, well within the buffer.
        std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language,
                      translations->codePage, name);
        wchar_t* value = nullptr;
        // A name the file lacks is left out, so text() answers "(none)" for it. The counted search
        // stops at the terminator without reading past the value.
        if (::VerQueryValueW(info.data(), block, reinterpret_cast<void**>(&value), &length) && value != nullptr)
            out.texts.emplace_back(narrow(name), narrow(std::wstring(value, ::wcsnlen(value, length))));
    }
    return out;
}
} // namespace wintest
