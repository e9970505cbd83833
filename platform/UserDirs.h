#pragma once
// The user's own folders and the few file operations beyond standard C++ I/O
// that the trace log needs.
#include <cstdio>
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

/** The folder of this program's own records (its update history):
    $XDG_STATE_HOME/varnok-firmware-updater, else
    ~/.local/state/varnok-firmware-updater; on Windows
    %LOCALAPPDATA%\Varnok\Firmware Updater (the variable where it names an
    absolute folder, else the system's known folder for local application
    data, which is where the system points the variable). Made and checked
    as privateStateDirectory() does; empty when it cannot be had. */
std::string programStateDirectory();

/** Makes the folder (mode 0700) unless it exists, then checks it as above. */
bool ensurePrivateDirectory(const std::string& path);

// Files inside a private folder. Each call opens the folder itself without
// following a symbolic link and checks it again as ensurePrivateDirectory
// does, then works relative to it, never following a link in the file's
// place either: a program run with somebody else's home folder (as root
// under sudo) cannot be led to write, rename or delete anywhere else.

/** Opens name for reading and appending, creating it with mode 0600;
    nullptr on failure. */
std::FILE* openPrivateFile(const std::string& folder, const char* name);

/** Renames from to to, replacing to when it exists (a link there is
    replaced, not followed). */
bool renamePrivateFile(const std::string& folder, const char* from, const char* to);

/** Deletes name; true when it is gone (also when it never existed). */
bool removePrivateFile(const std::string& folder, const char* name);

/** Appends bytes to name (made as openPrivateFile makes it) as one piece,
    so that lines appended by several programs at once stay whole. */
bool appendToPrivateFile(const std::string& folder, const char* name, const std::string& bytes);

// Built on the ones above, alike on every system.

/** The last maxBytes of name (all of it when it is smaller); false when it
    cannot be opened or read. A missing file reads as empty. */
bool readPrivateFile(const std::string& folder, const char* name, std::size_t maxBytes, std::string& content);

/** Replaces name's content: written to a file beside it, then renamed over it. */
bool replacePrivateFile(const std::string& folder, const char* name, const std::string& content);
} // namespace platform
