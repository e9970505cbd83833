#include "platform/UserDirs.h"

#include "platform/windows/Security.h"
#include "platform/windows/Win32.h"

#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstring>

namespace platform
{
namespace
{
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
    PWSTR local = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)))
        return {};
    const std::wstring base = local;
    ::CoTaskMemFree(local);
    const std::string folder = portablePath(base) + "/" + name;
    return ensurePrivateDirectory(folder) ? folder : std::string();
}

std::string programStateDirectory()
{
    PWSTR local = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)))
        return {};
    const std::wstring base = local;
    ::CoTaskMemFree(local);
    const std::string folder = portablePath(base) + "/Varnok/Firmware Updater";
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
    HANDLE file = ::CreateFileW(inside(folder, name).c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, security.attributes(), OPEN_ALWAYS,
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
        const DWORD e = ::GetLastError();
        removed = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    ::CloseHandle(dir);
    return removed;
}
} // namespace platform
