/*
 * Checks the private state folder and the small file helpers on the real file system. The fixture
 * gives each test its own root folder, saves the two environment variables the tests change, and
 * puts them back afterwards. The environment belongs to the whole process, so these tests must not
 * run side by side in one process.
 */
#include <gtest/gtest.h>
#include "platform/UserDirs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

class UserDirsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name keep programs running at the same time, and the tests of one
        // program, out of each other's folders.
        root = fs::path(::testing::TempDir())
               / ("userdirs-" + std::to_string(::getpid()) + "-"
                  + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // getenv returns null for an unset variable, which must not be assigned to a string.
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
        // Empty stands for a variable that was not set, so it is removed.
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
    static unsigned modeOf(const fs::path& p)
    {
        struct stat info{};
        // lstat looks at a link itself, not its target. A path that cannot be read gives 0, which
        // fails the comparison with 0700.
        return ::lstat(p.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    fs::path root;
    std::string savedState, savedHome;
};

TEST_F(UserDirsTest, StateFolderIsMadePrivateUnderXdgStateHome)
{
    // Neither folder exists yet; the parent made on the way must be private too.
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    EXPECT_EQ(platform::privateStateDirectory("prog"), (root / "state" / "prog").string());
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
    // HOME still points to root, so the fallback gives the same path as before.
    EXPECT_EQ(platform::privateStateDirectory("prog"), (root / ".local" / "state" / "prog").string());
}

TEST_F(UserDirsTest, FolderThatOthersMayWriteOrALinkIsRefused)
{
    const fs::path open = root / "open";
    fs::create_directories(open);
    ::chmod(open.c_str(), 0777);
    EXPECT_FALSE(platform::ensurePrivateDirectory(open.string()));

    const fs::path target = root / "target";
    fs::create_directories(target);
    ::chmod(target.c_str(), 0700);
    // The target is private and accepted by itself below, so the refusal can only be due to the
    // link.
    fs::create_directory_symlink(target, root / "link");
    EXPECT_FALSE(platform::ensurePrivateDirectory((root / "link").string()));
    EXPECT_TRUE(platform::ensurePrivateDirectory(target.string()));
    EXPECT_FALSE(platform::ensurePrivateDirectory("relative"));
}

TEST_F(UserDirsTest, RenameReplacesAndRemoveToleratesMissingFiles)
{
    const fs::path a = root / "a", b = root / "b";
    std::ofstream(a) << "new";
    std::ofstream(b) << "old";
    EXPECT_TRUE(platform::renameFile(a.c_str(), b.c_str()));
    EXPECT_FALSE(fs::exists(a));
    std::ifstream in(b);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    EXPECT_TRUE(platform::removeFile(b.c_str()));
    // The file is already gone; removing it again still succeeds, whereas renaming a missing file
    // fails.
    EXPECT_TRUE(platform::removeFile(b.c_str()));
    EXPECT_FALSE(platform::renameFile(a.c_str(), b.c_str()));
}
} // namespace
