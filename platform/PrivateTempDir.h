#pragma once
// Private folders under the system's temporary directory.
//
// The shared temporary directory belongs to every program and every user of
// the machine: files with fixed or guessable names there can be replaced,
// linked elsewhere or deleted by someone else, and a program that cleans up
// by file name destroys what is not its own. A private folder avoids all of
// that: it is created atomically with a fresh random name and mode 0700,
// holds only what this process writes, and goes as a whole.
//
// Folder names are "<prefix>-<pid>-<random>", so that the folders a crashed
// earlier run of the same user left behind can be told from everything else.
// Paths are byte strings (UTF-8 where the names are text), exactly as the
// file system stores them.
#include <string>

namespace platform
{
/** The system's temporary directory without a trailing separator: $TMPDIR
    when it names a directory, else /tmp. */
std::string systemTempDirectory();

/** Creates a new private folder (mode 0700, owned by this user) named
    "<prefix>-<pid>-<random>" in the system's temporary directory. Returns its
    full path, or an empty text when it cannot be made. The prefix is a plain
    name without a separator. */
std::string createPrivateTempDirectory(const char* prefix);

/** Deletes the entries directly inside the folder that are not folders
    themselves (links are removed, never followed), then the folder. Does
    nothing unless the path names a real folder owned by this user. True when
    the folder is gone afterwards (also when it never existed). */
bool removePrivateTempDirectory(const std::string& path);

/** Removes the private folders of this prefix left in the system's temporary
    directory by processes of this user that no longer run. Folders of other
    users, of running processes (this one included), links, and names of any
    other form are left alone. Returns how many were removed. */
int removeStalePrivateTempDirectories(const char* prefix);
} // namespace platform
