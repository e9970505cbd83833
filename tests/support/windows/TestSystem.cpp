/*
 * Gives tests their environment variables, temporary directory, owner-only folders and process ids
 * through the Win32 API. Paths and values are UTF-8 outside and UTF-16 at the system calls, with
 * wide() and narrow() converting between them. makePrivateFolder() and isPrivateFolder() build the
 * same access list text around the user's SID, so the two must change together;
 * systemKeepsAccessLists() runs one after the other to see whether the rights survive.
 * isolateFromMachine() must come before endMachineIsolation(), which deletes the state folder that
 * this process set up.
 */
#include "support/TestSystem.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport
{
namespace
{
// GetTempPath takes TMP first, then TEMP.
constexpr const char* kTempVariable = "TMP";

std::wstring wide(const char* text)
{
    // With a length of -1 the count includes the terminating null: "TMP" gives n = 4, and the
    // resize below cuts the string back to 3. When the conversion fails, the one-character string
    // shrinks to an empty one, so the resize never goes below zero.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(n > 0 ? static_cast<std::size_t>(n) : 1u, L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}

std::string narrow(const std::wstring& text)
{
    // The length is passed explicitly, so no terminator is counted and nothing has to be cut off.
    // Empty text gives 0 here and comes back as an empty string.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}
} // namespace

void setEnvironment(const char* name, const char* value)
{
    // The C library's copy (getenv) first, then the system's block
    // (GetTempPath, child processes) last: the C library writes its own
    // narrow copy through to the system in the ANSI code page, which would
    // spoil a value that is not ASCII.
    const std::wstring wideName = wide(name);
    const std::wstring wideValue = value != nullptr ? wide(value) : std::wstring();
    ::_wputenv_s(wideName.c_str(), wideValue.c_str());
    ::SetEnvironmentVariableW(wideName.c_str(), value != nullptr ? wideValue.c_str() : nullptr);
}

bool getEnvironment(const char* name, std::string& value)
{
    const std::wstring wideName = wide(name);
    // Asked without a buffer, the call returns the size with the terminator: 0 for a variable that
    // is not set, 1 for an empty one, 4 for "abc". Both 0 and 1 count as not set here, while on
    // Linux an empty variable counts as set.
    const DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (n <= 1)
        return false;
    std::wstring text(n, L'\0');
    // On success this is the length without the terminator, so it is below n. A result of n or
    // more means the value grew between the two calls and did not fit.
    const DWORD got = ::GetEnvironmentVariableW(wideName.c_str(), text.data(), n);
    if (got == 0 || got >= n)
        return false;
    text.resize(got);
    value = narrow(text);
    return !value.empty();
}

ScopedTempDirectory::ScopedTempDirectory(const std::string& folder) : name(kTempVariable)
{
    // The old value must be read before it is overwritten. Scopes that overlap have to end in
    // reverse order, or an outer folder is put back too late.
    hadValue = getEnvironment(kTempVariable, savedValue);
    setEnvironment(kTempVariable, folder.c_str());
}

ScopedTempDirectory::~ScopedTempDirectory() { setEnvironment(name.c_str(), hadValue ? savedValue.c_str() : nullptr); }

// A folder that does not exist: nothing can be made inside it.
std::string unusableTempDirectory() { return "Z:\\nonexistent-varnok-test-folder\\below"; }

namespace
{
std::wstring userSidText()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    // The first call has no buffer and is expected to fail; it is made for the size it reports.
    // The SID lies in the same buffer as the TOKEN_USER that points to it, so the buffer must
    // outlive the conversion to text. Any failure gives an empty string, which the callers test
    // for.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    std::wstring text;
    LPWSTR sid = nullptr;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
        && ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid))
    {
        text = sid;
        ::LocalFree(sid);
    }
    ::CloseHandle(token);
    return text;
}
} // namespace

// Checked independently of the program's own check: the folder's access
// list, as text, must be exactly "owner is this user, protected, one entry:
// full access for this user".
bool isPrivateFolder(const std::string& path)
{
    // CreateFile opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target, so that the
    // attribute test below can see and refuse it.
    HANDLE folder = ::CreateFileW(wide(path.c_str()).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool plainFolder = ::GetFileInformationByHandle(folder, &info)
                             && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                             && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    // GetSecurityInfo allocates the descriptor, and the conversion allocates its text; both are
    // released with LocalFree. If a step fails, text stays empty and cannot match the expected
    // list.
    PSECURITY_DESCRIPTOR sd = nullptr;
    std::wstring text;
    if (plainFolder
        && ::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                             nullptr, nullptr, nullptr, &sd)
               == ERROR_SUCCESS)
    {
        LPWSTR sddl = nullptr;
        if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
                sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &sddl, nullptr))
        {
            text = sddl;
            ::LocalFree(sddl);
        }
        ::LocalFree(sd);
    }
    ::CloseHandle(folder);
    const std::wstring user = userSidText();
    return !user.empty() && text == L"O:" + user + L"D:P(A;OICI;FA;;;" + user + L")";
}

bool systemKeepsAccessLists()
{
    // Probed once, on the first call, and remembered for the rest of the process. The process id
    // in the name keeps parallel test processes from meeting on one folder, where the second would
    // fail to create it.
    static const bool kept = [] {
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
        if (n == 0 || n > MAX_PATH)
            return false;
        // GetTempPathW returns the path with a closing backslash, so the name is appended without
        // a separator.
        const std::wstring probe = std::wstring(temp) + L"varnok-acl-probe-" + std::to_wstring(::GetCurrentProcessId());
        const std::string path = narrow(probe);
        const bool made = makePrivateFolder(path);
        const bool same = made && isPrivateFolder(path);
        ::RemoveDirectoryW(probe.c_str());
        return same;
    }();
    return kept;
}

bool makePrivateFolder(const std::string& path)
{
    // An empty SID has to stop here, as no valid descriptor can be built from it.
    const std::wstring user = userSidText();
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (user.empty()
        || !::ConvertStringSecurityDescriptorToSecurityDescriptorW((L"O:" + user + L"D:P(A;OICI;FA;;;" + user + L")").c_str(),
                                                                   SDDL_REVISION_1, &sd, nullptr))
        return false;
    // The descriptor is handed over at creation, so the folder never exists with rights inherited
    // from its parent. CreateDirectoryW fails when the folder is already there, and an existing
    // one is not changed.
    SECURITY_ATTRIBUTES attributes{ sizeof attributes, sd, FALSE };
    const bool made = ::CreateDirectoryW(wide(path.c_str()).c_str(), &attributes) != FALSE;
    ::LocalFree(sd);
    return made;
}

unsigned currentProcessId() { return static_cast<unsigned>(::GetCurrentProcessId()); }

unsigned endedProcessId()
{
    // This program again, asked for nothing: it ends at once.
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The filter excludes every test and the list flag keeps any from running. The quotes hold a
    // program path with spaces together as one argument.
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_list_tests --gtest_filter=-*";
    // CreateProcessW may write into its command line, so it gets a writable, null-terminated copy.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &process))
        return 0;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<unsigned>(process.dwProcessId);
}

namespace
{
// Stays empty in a child that finds the mark set by its parent, so the child's
// endMachineIsolation() leaves the shared folder alone.
std::wstring ownStateFolder;
} // namespace

void isolateFromMachine()
{
    std::string value;
    if (!getEnvironment("VARNOK_PRODUCT_LOCK", value))
    {
        // A name of this session's namespace, unlike the program's own.
        const std::string name = "varnok-test-lock-" + std::to_string(::GetCurrentProcessId());
        setEnvironment("VARNOK_PRODUCT_LOCK", name.c_str());
    }
    // The update history and the trace of the programs under test stay out
    // of the user's own local application data. The system always sets the
    // variable, so a child of a test knows its parent's folder by the mark.
    if (!getEnvironment("VARNOK_TEST_STATE_FOLDER", value))
    {
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
        if (n == 0 || n > MAX_PATH)
            return;
        const std::wstring folder = std::wstring(temp) + L"varnok-test-state-" + std::to_wstring(::GetCurrentProcessId());
        // A folder of that name may be left from an earlier process with the same id; it is taken
        // over, and deleted at the end like a new one.
        if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return;
        ownStateFolder = folder;
        setEnvironment("LOCALAPPDATA", narrow(folder).c_str());
        // The mark goes with LOCALAPPDATA: without it, a child would make a state folder of its
        // own and no longer meet its parent there.
        setEnvironment("VARNOK_TEST_STATE_FOLDER", narrow(folder).c_str());
    }
}

void endMachineIsolation()
{
    // The overload with an error code does not throw for a file that cannot be deleted, such as
    // one still open, so cleaning up does not change the test result.
    std::error_code ignored;
    if (!ownStateFolder.empty())
        std::filesystem::remove_all(ownStateFolder, ignored);
}

} // namespace testsupport
