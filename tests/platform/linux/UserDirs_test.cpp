/*
 * Tests the per-user state folder and the files kept in it: where the folder is placed, which
 * folders are refused, and how files are opened, renamed and removed by name inside it. The
 * fixture gives each case a root of its own and puts XDG_STATE_HOME and HOME back afterwards,
 * since cases change them for the whole process. A folder must first pass ensurePrivateDirectory,
 * and the file operations check it again on their own, as the last case shows by loosening its
 * mode in between.
 */
#include <gtest/gtest.h>
#include "platform/UserDirs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Saves the two variables in SetUp and restores them in TearDown, whether or not the case changed
// them. An empty saved string stands for a variable that was not set.
class UserDirsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = fs::path(::testing::TempDir())
               / ("userdirs-" + std::to_string(::getpid()) + "-"
                  + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        if (const char* v = std::getenv("XDG_STATE_HOME"))
            savedState = v;
        if (const char* v = std::getenv("HOME"))
            savedHome = v;
    }
    void TearDown() override
    {
        restore("XDG_STATE_HOME", savedState);
        restore("HOME", savedHome);
        fs::remove_all(root);
    }
    static void restore(const char* name, const std::string& value)
    {
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
    static unsigned modeOf(const fs::path& p)
    {
        struct stat info{};
        // Looks at a link itself, not its target, and gives 0 when the path can't be read, which
        // no expected mode equals.
        return ::lstat(p.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    fs::path root;
    std::string savedState, savedHome;
};

TEST_F(UserDirsTest, StateFolderIsMadePrivateUnderXdgStateHome)
{
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    EXPECT_EQ(platform::privateStateDirectory("prog"), (root / "state" / "prog").string());
    // Neither level existed before, so the missing parent must be made private as well, not just
    // the last folder.
    EXPECT_EQ(modeOf(root / "state"), 0700u);
    EXPECT_EQ(modeOf(root / "state" / "prog"), 0700u);
}

TEST_F(UserDirsTest, WithoutXdgStateHomeTheHomeFolderIsUsed)
{
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", root.c_str(), 1);
    EXPECT_EQ(platform::privateStateDirectory("prog"), (root / ".local" / "state" / "prog").string());
    // A relative XDG_STATE_HOME is ignored, as the convention asks.
    setenv("XDG_STATE_HOME", "relative/state", 1);
    // The folders exist from the call above, so this also shows that a private folder already
    // there is accepted and its path returned again.
    EXPECT_EQ(platform::privateStateDirectory("prog"), (root / ".local" / "state" / "prog").string());
}

TEST_F(UserDirsTest, FolderThatOthersMayWriteOrALinkIsRefused)
{
    const fs::path open = root / "open";
    // The mode is set separately below because the umask applies to new folders: with 022, asking
    // for 0777 would give 0755, which others can't write to.
    fs::create_directories(open);
    ::chmod(open.c_str(), 0777);
    EXPECT_FALSE(platform::ensurePrivateDirectory(open.string()));

    const fs::path target = root / "target";
    fs::create_directories(target);
    ::chmod(target.c_str(), 0700);
    fs::create_directory_symlink(target, root / "link");
    EXPECT_FALSE(platform::ensurePrivateDirectory((root / "link").string()));
    // The target passes when named directly, so the refusal above is due to the link alone.
    EXPECT_TRUE(platform::ensurePrivateDirectory(target.string()));
    EXPECT_FALSE(platform::ensurePrivateDirectory("relative"));
}

// Reads the whole file; one that can't be opened gives an empty string.
std::string contentOf(const fs::path& file)
{
    std::ifstream in(file);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

TEST_F(UserDirsTest, PrivateFilesAreAppendedRenamedAndRemovedInsideTheFolder)
{
    const fs::path folder = root / "state";
    ASSERT_TRUE(platform::ensurePrivateDirectory(folder.string()));

    std::FILE* file = platform::openPrivateFile(folder.string(), "a");
    ASSERT_NE(file, nullptr);
    std::fputs("one", file);
    std::fclose(file);
    // The second open must add to the file and not empty it, hence "onetwo" below.
    file = platform::openPrivateFile(folder.string(), "a");
    ASSERT_NE(file, nullptr);
    std::fputs("two", file);
    std::fclose(file);
    EXPECT_EQ(contentOf(folder / "a"), "onetwo");
    EXPECT_EQ(fs::status(folder / "a").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // The new name is already taken, so the rename has to replace the old content.
    std::ofstream(folder / "b") << "old";
    EXPECT_TRUE(platform::renamePrivateFile(folder.string(), "a", "b"));
    EXPECT_FALSE(fs::exists(folder / "a"));
    EXPECT_EQ(contentOf(folder / "b"), "onetwo");
    EXPECT_TRUE(platform::removePrivateFile(folder.string(), "b"));
    EXPECT_TRUE(platform::removePrivateFile(folder.string(), "b")) << "already gone";
    // By now neither name exists. Removing a missing file succeeds, but renaming one fails.
    EXPECT_FALSE(platform::renamePrivateFile(folder.string(), "a", "b"));
    EXPECT_EQ(platform::openPrivateFile(folder.string(), "../escape"), nullptr);
}

TEST_F(UserDirsTest, PrivateFileOperationsNeverFollowALink)
{
    // The state folder of a program run as root under somebody else's
    // home: links planted there must not lead the writes elsewhere.
    const fs::path folder = root / "state", elsewhere = root / "elsewhere", victim = root / "victim";
    ASSERT_TRUE(platform::ensurePrivateDirectory(folder.string()));
    fs::create_directories(elsewhere);
    std::ofstream(victim) << "keep";

    fs::create_symlink(victim, folder / "log");
    // Were the link followed, the open would succeed and hand out the victim for writing.
    EXPECT_EQ(platform::openPrivateFile(folder.string(), "log"), nullptr) << "a link in the file's place";
    EXPECT_TRUE(platform::renamePrivateFile(folder.string(), "log", "moved")) << "the link itself moves";
    EXPECT_TRUE(platform::removePrivateFile(folder.string(), "moved")) << "the link itself goes";
    EXPECT_EQ(contentOf(victim), "keep");

    const fs::path linkedFolder = root / "linked";
    fs::create_directory_symlink(elsewhere, linkedFolder);
    EXPECT_EQ(platform::openPrivateFile(linkedFolder.string(), "log"), nullptr) << "a link in the folder's place";
    // Removing a missing "x" would count as success in an accepted folder, so false here shows
    // that the folder itself was refused.
    EXPECT_FALSE(platform::removePrivateFile(linkedFolder.string(), "x"));
    EXPECT_FALSE(fs::exists(elsewhere / "log"));

    // Turns 0700 into 0720. The planted link is gone by now, so only the folder's mode can cause
    // the refusal.
    fs::permissions(folder, fs::perms::group_write, fs::perm_options::add);
    EXPECT_EQ(platform::openPrivateFile(folder.string(), "log"), nullptr) << "a folder others may write to";
}
} // namespace
