#include "platform/PrivateTempDir.h"

#include "platform/PrivateTempDirName.h"
#include "platform/windows/Security.h"
#include "platform/windows/Win32.h"

#include <bcrypt.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform
{
namespace
{
using GetTempPath2Fn = DWORD(WINAPI*)(DWORD, LPWSTR);

/** GetTempPath2W where the system has it (it gives processes running as
    SYSTEM a folder of their own), else GetTempPathW. */
std::wstring systemTempPath()
{
    static const GetTempPath2Fn path2 = [] {
        HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
        FARPROC p = kernel != nullptr ? ::GetProcAddress(kernel, "GetTempPath2W") : nullptr;
        return reinterpret_cast<GetTempPath2Fn>(reinterpret_cast<void*>(p));
    }();
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = path2 != nullptr ? path2(MAX_PATH + 2, buffer) : ::GetTempPathW(MAX_PATH + 2, buffer);
    if (n == 0 || n > MAX_PATH + 1)
        return {};
    return std::wstring(buffer, n);
}

std::string randomSuffix()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return {};
    std::string suffix;
    for (unsigned char b : bytes)
        suffix += kLetters[b % (sizeof kLetters - 1)];
    return suffix;
}

/** The names and attributes of what a folder holds, "." and ".." left out,
    read through an open handle of the folder. */
std::vector<std::pair<std::wstring, DWORD>> folderEntries(HANDLE folder)
{
    std::vector<std::pair<std::wstring, DWORD>> entries;
    alignas(LARGE_INTEGER) unsigned char buffer[16 * 1024];
    while (::GetFileInformationByHandleEx(folder, FileIdBothDirectoryInfo, buffer, sizeof buffer))
    {
        std::size_t offset = 0;
        for (;;)
        {
            constexpr std::size_t fixed = offsetof(FILE_ID_BOTH_DIR_INFO, FileName);
            if (offset + fixed > sizeof buffer)
                break;
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
            if (entry->FileNameLength > sizeof buffer - offset - fixed)
                break;
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
            if (name != L"." && name != L"..")
                entries.emplace_back(name, entry->FileAttributes);
            if (entry->NextEntryOffset == 0)
                break;
            offset += entry->NextEntryOffset;
        }
    }
    return entries;
}

/** A folder we may empty and remove: a real folder, ours, closed to others. */
bool isOurPrivateFolder(HANDLE folder) { return isPlainFolder(folder) && isPrivateObject(folder); }

/** Empties and removes a folder checked as ours. What is removed is what
    was checked: the folder is deleted through the handle that was checked,
    and cannot be moved while it is held. */
bool removeCheckedFolder(const std::wstring& path)
{
    HANDLE folder = openFolderNoLink(path, true);
    if (folder == INVALID_HANDLE_VALUE)
    {
        const DWORD e = ::GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    if (!isOurPrivateFolder(folder))
    {
        ::CloseHandle(folder);
        return false;
    }
    // Listed through the handle that was checked: a second open of the
    // folder would not be given it while this handle may delete it (Wine
    // refuses it as a sharing violation), and would name a path again.
    for (const auto& [name, attributes] : folderEntries(folder))
    {
        // Folders inside refuse and stay; a link is removed, never followed.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            continue;
        const std::wstring item = path + L"\\" + name;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            ::RemoveDirectoryW(item.c_str());  // a directory junction: the link goes, not its target
        else
            ::DeleteFileW(item.c_str());
    }
    FILE_DISPOSITION_INFO dispose{ TRUE };
    const bool marked = ::SetFileInformationByHandle(folder, FileDispositionInfo, &dispose, sizeof dispose) != FALSE;
    ::CloseHandle(folder);
    return marked;
}

bool processIsGone(DWORD pid)
{
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return ::GetLastError() == ERROR_INVALID_PARAMETER;  // no such process; a refusal means it runs
    DWORD code = 0;
    const bool gone = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return gone;
}
} // namespace

std::string systemTempDirectory()
{
    std::string directory = portablePath(systemTempPath());
    while (directory.size() > 3 && directory.back() == '/')
        directory.pop_back();
    return directory;
}

std::string createPrivateTempDirectory(const char* prefix)
{
    if (!isPrivateTempPrefix(prefix))
        return {};
    const std::string base = systemTempDirectory();
    if (base.empty())
        return {};
    OwnerOnlySecurity security;
    if (!security.valid())
        return {};
    // The folder is made with its owner-only rights in one step, under a
    // fresh random name; a name somebody prepared makes the creation fail,
    // never lets us into their folder.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const std::string suffix = randomSuffix();
        if (suffix.empty())
            return {};
        const std::string path =
            base + (base.back() == '/' ? "" : "/") + prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-" + suffix;
        if (::CreateDirectoryW(widen(path).c_str(), security.attributes()))
            return path;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

bool removePrivateTempDirectory(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    if (path.empty() || slash == std::string::npos || slash + 1 >= path.size())
        return false;
    std::wstring systemPath = widen(path);
    for (wchar_t& c : systemPath)
        if (c == L'/')
            c = L'\\';
    return removeCheckedFolder(systemPath);
}

int removeStalePrivateTempDirectories(const char* prefix)
{
    if (!isPrivateTempPrefix(prefix))
        return 0;
    const std::string wanted(prefix);
    std::wstring directory = widen(systemTempDirectory());
    if (directory.empty())
        return 0;
    for (wchar_t& c : directory)
        if (c == L'/')
            c = L'\\';
    if (directory.back() == L'\\')
        directory.pop_back();
    WIN32_FIND_DATAW entry{};
    HANDLE listing = ::FindFirstFileExW((directory + L"\\" + widen(wanted) + L"-*").c_str(), FindExInfoBasic, &entry,
                                        FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE)
        return 0;
    std::vector<std::wstring> stale;
    do
    {
        const std::string name = narrow(entry.cFileName);
        const std::uint32_t owner = privateTempDirectoryOwner(name.c_str(), wanted);
        if (owner == 0 || owner == ::GetCurrentProcessId())
            continue;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
            || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            continue;
        if (processIsGone(owner))
            stale.push_back(directory + L"\\" + entry.cFileName);
    } while (::FindNextFileW(listing, &entry));
    ::FindClose(listing);
    int removed = 0;
    for (const std::wstring& folder : stale)
        if (removeCheckedFolder(folder))
            ++removed;
    return removed;
}
} // namespace platform
