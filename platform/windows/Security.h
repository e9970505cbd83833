#pragma once
// Internal to platform/windows/: owner-only security descriptors, and the
// checks that a folder or file is this user's own and closed to others.
#include "platform/windows/Win32.h"

#include <memory>
#include <string>

namespace platform
{
/** A security descriptor that gives this user, and nobody else, full
    access, its own entries protected from what the parent folder passes
    down, and passed on to everything created inside. Null when the system
    refused to make one. */
class OwnerOnlySecurity final
{
public:
    OwnerOnlySecurity();
    ~OwnerOnlySecurity();
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    bool valid() const { return descriptor != nullptr; }
    /** For CreateDirectoryW / CreateFileW; null when not valid(). */
    SECURITY_ATTRIBUTES* attributes() { return valid() ? &attrs : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attrs{};
};

/** Whether the object behind the handle is owned by this user and nobody but
    this user, the system and the administrators (who may do anything on
    the machine anyway) may write to it or change its access rights. */
bool isPrivateObject(HANDLE object);

/** Whether the handle's object is owned by this user (whoever else may write). */
bool isOwnedByCurrentUser(HANDLE object);

/** Opens a folder itself, never through a reparse point (a link or junction
    in its place is refused), with the rights needed to list, check and
    delete it. Others may read and write inside while it is open, but not
    move or delete it. INVALID_HANDLE_VALUE on failure. */
HANDLE openFolderNoLink(const std::wstring& path, bool forDeletion);

/** Whether the handle names a directory that is not a reparse point. */
bool isPlainFolder(HANDLE object);
} // namespace platform
