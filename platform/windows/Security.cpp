/*
 * Decides who may touch this user's files, by building owner-only security descriptors and by
 * checking what open handles lead to. Both sides rest on one SID, read from the process token on
 * first use and kept for the rest of the run. Folders are opened as themselves and the checks run
 * on the handle rather than on a path, so the object checked is the object then used. If the SID
 * can't be read, no descriptor is made and nothing passes as owned or private.
 */
#include "platform/windows/Security.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace platform
{
namespace
{
/** The SID of the user this process runs as, as bytes. */
const std::vector<BYTE>& currentUserSid()
{
    // Runs once; a failure leaves the vector empty, and that result is kept too.
    static const std::vector<BYTE> sid = [] {
        std::vector<BYTE> out;
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
            return out;
        // The first call only asks for the size: with no buffer it fails, but fills in the bytes
        // needed.
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        {
            const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
            const DWORD length = ::GetLengthSid(user->User.Sid);
            const auto* bytes = static_cast<const BYTE*>(user->User.Sid);
            // The SID lies inside the local buffer, so its bytes are copied out before the buffer
            // goes.
            out.assign(bytes, bytes + length);
        }
        ::CloseHandle(token);
        return out;
    }();
    return sid;
}

// Points into the static vector, so it stays good for later calls and must not be freed. Null
// means the user is unknown, which callers test before EqualSid.
PSID userSid() { return currentUserSid().empty() ? nullptr : const_cast<BYTE*>(currentUserSid().data()); }

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return ::IsWellKnownSid(sid, type) != FALSE;
}

/** Those whose write access does not make an object less private. */
bool mayWrite(PSID sid)
{
    PSID user = userSid();
    return (user != nullptr && ::EqualSid(sid, user)) || isWellKnown(sid, WinLocalSystemSid)
           || isWellKnown(sid, WinBuiltinAdministratorsSid) || isWellKnown(sid, WinCreatorOwnerSid);
}

// Rights that change content, attributes, existence or access rules. On a folder the write and
// append bits mean adding files and subfolders. The generic bits are listed because an entry may
// hold them unmapped.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES
                                     | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE
                                     | GENERIC_ALL;
} // namespace

OwnerOnlySecurity::OwnerOnlySecurity()
{
    PSID user = userSid();
    LPWSTR sidText = nullptr;
    if (user == nullptr || !::ConvertSidToStringSidW(user, &sidText))
        return;
    // Owner: this user. DACL: protected, one entry, full access for this
    // user, inherited by files and folders made inside.
    const std::wstring sddl = std::wstring(L"O:") + sidText + L"D:P(A;OICI;FA;;;" + sidText + L")";
    ::LocalFree(sidText);
    // For user S-1-5-21-1-2-3-1001 the text is
    // O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001).
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    {
        descriptor = nullptr;
        return;
    }
    attrs.nLength = sizeof attrs;
    // attrs borrows the descriptor, so it must not be used after this object is destroyed.
    attrs.lpSecurityDescriptor = descriptor;
    attrs.bInheritHandle = FALSE;
}

OwnerOnlySecurity::~OwnerOnlySecurity()
{
    if (descriptor != nullptr)
        ::LocalFree(descriptor);
}

bool isOwnedByCurrentUser(HANDLE object)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd)
        != ERROR_SUCCESS)
        return false;
    PSID user = userSid();
    // owner points into sd, so the comparison comes before the free.
    const bool ours = owner != nullptr && user != nullptr && ::EqualSid(owner, user);
    ::LocalFree(sd);
    return ours;
}

bool isPrivateObject(HANDLE object)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                          nullptr, &dacl, nullptr, &sd)
        != ERROR_SUCCESS)
        return false;
    PSID user = userSid();
    // A missing DACL lets everybody in.
    bool isPrivate = owner != nullptr && user != nullptr && ::EqualSid(owner, user) && dacl != nullptr;
    // An empty list skips the loop and stays private, since it grants nobody anything. Read access
    // for others is accepted: mask 0x120089 (generic read) shares no bit with kWriteRights, while
    // 0x120116 (generic write) does.
    for (DWORD i = 0; isPrivate && i < dacl->AceCount; ++i)
    {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace))
        {
            isPrivate = false;
            break;
        }
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;  // denials only take rights away
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        // The SID is stored inline at the end of the entry; SidStart is merely its first four
        // bytes.
        PSID who = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & kWriteRights) != 0 && !mayWrite(who))
            isPrivate = false;
    }
    ::LocalFree(sd);
    return isPrivate;
}

HANDLE openFolderNoLink(const std::wstring& path, bool forDeletion)
{
    // READ_CONTROL is what isPrivateObject needs to read owner and DACL, and FILE_READ_ATTRIBUTES
    // serves isPlainFolder.
    const DWORD access = FILE_LIST_DIRECTORY | READ_CONTROL | FILE_READ_ATTRIBUTES | (forDeletion ? DELETE : 0);
    // Leaving out FILE_SHARE_DELETE is what pins the folder in place while the handle is open.
    // Backup semantics are required to open a directory at all.
    HANDLE folder = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return folder;
    // The error is set after CloseHandle so that the caller's GetLastError sees a refusal.
    if (!isPlainFolder(folder))
    {
        ::CloseHandle(folder);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return folder;
}

bool isPlainFolder(HANDLE object)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(object, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
           && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}
} // namespace platform
