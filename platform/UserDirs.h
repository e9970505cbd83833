#pragma once
// The user's own folders and the few file operations beyond standard C++ I/O
// that the trace log needs.
#include <string>

namespace platform
{
/** The user's private folder for the state of this program:
    $XDG_STATE_HOME/<name>, else $HOME/.local/state/<name> (the home folder
    taken from the password database when HOME is unset). Missing folders are
    created with mode 0700. Returns an empty text when no such folder can be
    had, or when the folder is not a directory owned by this user, or others
    may write to it. */
std::string privateStateDirectory(const char* name);

/** Makes the folder (mode 0700) unless it exists, then checks it as above. */
bool ensurePrivateDirectory(const std::string& path);

/** Renames from to to, replacing to when it exists. */
bool renameFile(const char* from, const char* to);

/** Deletes a file; true when it is gone (also when it never existed). */
bool removeFile(const char* path);
} // namespace platform
