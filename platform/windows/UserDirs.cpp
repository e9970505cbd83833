#include "platform/UserDirs.h"

#include "platform/windows/Security.h"
#include "platform/windows/Win32.h"

#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

namespace platform
{
namespace
{
// "C:/a/b//" becomes "C:\a\b"; the size limit keeps the backslash of "C:\", without which it would
// mean the drive's current folder.
std::wstring systemPath(const std::string& path)
{
    std::wstring out = widen(path);
    for (wchar_t& c : out)
        if (c == L'/')
            c = L'\\';
    while (out.size() > 3 && out.back() == L'\\')
        out.pop_back();
    return out;
}

// Refuses "C:a", which depends on the current folder, and network paths such as "\\server\share".
bool isAbsolute(const std::wstring& path)
{
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

/** A plain file name: no folder part, no stream name, not "." or "..". */
bool isPlainName(const char* name)
{
    return name != nullptr && name[0] != '\0' && std::strpbrk(name, "/\\:") == nullptr && std::strcmp(name, ".") != 0
           && std::strcmp(name, "..") != 0;
}

/** Creates every missing folder of an absolute path, each one this user's
    alone from the moment it exists. */
bool makeFolders(const std::wstring& path)
{
    OwnerOnlySecurity security;
    if (!security.valid())
        return false;
    // The search starts behind "C:\", so "C:\a\b" creates "C:\a", then "C:\a\b". When no separator
    // is left, substr takes the whole path and the loop ends after it.
    for (std::size_t slash = path.find(L'\\', 3);; slash = path.find(L'\\', slash + 1))
    {
        const std::wstring part = path.substr(0, slash);
        if (!::CreateDirectoryW(part.c_str(), security.attributes()) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (slash == std::wstring::npos)
            return true;
    }
}

/** The folder opened as itself and found private, held so that it cannot
    be moved or replaced while the caller works inside; the caller closes
    it. INVALID_HANDLE_VALUE otherwise. */
HANDLE holdPrivateFolder(const std::string& folder)
{
    const std::wstring path = systemPath(folder);
    if (!isAbsolute(path))
        return INVALID_HANDLE_VALUE;
    HANDLE handle = openFolderNoLink(path, false);
    if (handle != INVALID_HANDLE_VALUE && !isPrivateObject(handle))
    {
        ::CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

/** The user's local application data folder, in the portable form:
    %LOCALAPPDATA% where it names an absolute folder (the system sets it to
    the known folder; a test or a portable set-up may move it), else the
    known folder itself. Empty when neither can be had. */
std::string localAppData()
{
    const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (n > 1)
    {
        std::wstring value(n, L'\0');
        const DWORD got = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), n);
        if (got > 0 && got < n)
        {
            value.resize(got);
            const std::wstring path = systemPath(portablePath(value));
            if (isAbsolute(path))
                return portablePath(path);
        }
    }
    PWSTR local = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)))
        return {};
    const std::wstring base = local;
    ::CoTaskMemFree(local);
    return portablePath(base);
}

// The name must have passed isPlainName, or the result could lie outside the folder.
std::wstring inside(const std::string& folder, const char* name) { return systemPath(folder) + L"\\" + widen(name); }
} // namespace

bool ensurePrivateDirectory(const std::string& path)
{
    const std::wstring system = systemPath(path);
    if (!isAbsolute(system) || !makeFolders(system))
        return false;
    HANDLE folder = holdPrivateFolder(path);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(folder);
    return true;
}

std::string privateStateDirectory(const char* name)
{
    if (!isPlainName(name))
        return {};
    const std::string base = localAppData();
    if (base.empty())
        return {};
    const std::string folder = base + "/" + name;
    return ensurePrivateDirectory(folder) ? folder : std::string();
}

std::string programStateDirectory()
{
    const std::string base = localAppData();
    if (base.empty())
        return {};
    const std::string folder = base + "/Varnok/Firmware Updater";
    return ensurePrivateDirectory(folder) ? folder : std::string();
}

std::FILE* openPrivateFile(const std::string& folder, const char* name)
{
    if (!isPlainName(name))
        return nullptr;
    HANDLE dir = holdPrivateFolder(folder);
    if (dir == INVALID_HANDLE_VALUE)
        return nullptr;
    OwnerOnlySecurity security;
    // A link in the file's place is opened as the link, then refused.
    // Others may write while it is open, as on Linux: two programs append
    // to one history, each write placed at the end as one piece.
    HANDLE file = ::CreateFileW(inside(folder, name).c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, security.attributes(), OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ::CloseHandle(dir);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    {
        ::CloseHandle(file);
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_APPEND | _O_BINARY);
    if (fd < 0)
    {
        ::CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(fd, "ab+");
    if (stream == nullptr)
        ::_close(fd);
    return stream;
}

bool appendToPrivateFile(const std::string& folder, const char* name, const std::string& bytes)
{
    std::FILE* stream = openPrivateFile(folder, name);
    if (stream == nullptr)
        return false;
    HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    // Appends of several programs are taken one at a time under a lock on a
    // byte no file reaches: a write to the end is one piece on Windows, but
    // not under every system that runs the program (Wine seeks, then writes).
    OVERLAPPED region{};
    region.Offset = 0xFFFFFFFE;
    region.OffsetHigh = 0x7FFFFFFF;
    bool written = false;
    if (file != INVALID_HANDLE_VALUE && ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &region))
    {
        LARGE_INTEGER none{};
        written = ::SetFilePointerEx(file, none, nullptr, FILE_END) != FALSE;
        for (std::size_t at = 0; written && at < bytes.size();)
        {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1u << 20));
            DWORD done = 0;
            written = ::WriteFile(file, bytes.data() + at, chunk, &done, nullptr) != FALSE && done > 0;
            at += done;
        }
        ::UnlockFileEx(file, 0, 1, 0, &region);
    }
    return std::fclose(stream) == 0 && written;
}

bool renamePrivateFile(const std::string& folder, const char* from, const char* to)
{
    if (!isPlainName(from) || !isPlainName(to))
        return false;
    HANDLE dir = holdPrivateFolder(folder);
    if (dir == INVALID_HANDLE_VALUE)
        return false;
    // A link at either name is moved or replaced as the link itself.
    const bool renamed =
        ::MoveFileExW(inside(folder, from).c_str(), inside(folder, to).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    ::CloseHandle(dir);
    return renamed;
}

bool removePrivateFile(const std::string& folder, const char* name)
{
    if (!isPlainName(name))
        return false;
    HANDLE dir = holdPrivateFolder(folder);
    if (dir == INVALID_HANDLE_VALUE)
        return false;
    bool removed = ::DeleteFileW(inside(folder, name).c_str()) != FALSE;
    if (!removed)
    {
        // Read before CloseHandle can change it. A file that is already missing counts as removed,
        // so a repeated call succeeds.
        const DWORD e = ::GetLastError();
        removed = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    ::CloseHandle(dir);
    return removed;
}
} // namespace platform
