/*
 * Tests how private temporary folders are named, created, removed and swept up once their process
 * has ended. SetUp points TMPDIR at a fresh root for the case, so folders are made and deleted
 * inside it and TearDown can clear what is left. Names have the form prefix-pid-random, which ties
 * each folder to the process that made it. The cases use folders from the real create call or
 * look-alikes built with folder() and makeFolder(), then check on disk what went and what stayed.
 * TMPDIR is shared by the whole process, so the cases must run one after another.
 */
#include <gtest/gtest.h>
#include "platform/PrivateTempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

/** Every case gets a temporary directory of its own through TMPDIR. */
class PrivateTempDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* v = std::getenv("TMPDIR"))
            savedTmp = v, hadTmp = true;
        // The pid keeps test programs running side by side apart, and the test name does the same
        // for cases within one program.
        root = fs::path(::testing::TempDir())
               / ("privtmp-" + std::to_string(::getpid()) + "-"
                  + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run with the same pid may have died before its TearDown; its leftovers would
        // upset the counts.
        fs::remove_all(root);
        fs::create_directories(root);
        setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override
    {
        // hadTmp tells an unset TMPDIR from one set to an empty string, so each is put back as it
        // was.
        if (hadTmp)
            setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(root);
    }

    static unsigned modeOf(const fs::path& p)
    {
        // lstat reports on a link itself, not its target. The mask keeps the setuid, setgid and
        // sticky bits, so a stray one also breaks a comparison with 0700. A path that can't be
        // read gives 0.
        struct stat info{};
        return ::lstat(p.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }
    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

    /** A pid that surely belongs to no process any more: a child that has ended and been reaped. */
    static pid_t endedPid()
    {
        const pid_t child = ::fork();
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be written twice.
        if (child == 0)
            ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        return child;
    }

    // Only builds the path: prefix "varnok-fwu" and pid 4321 give root/varnok-fwu-4321-Ab12Cd. The
    // default random part has the six characters that real folders have.
    fs::path folder(const std::string& prefix, pid_t pid, const char* random = "Ab12Cd")
    {
        return root / (prefix + "-" + std::to_string(pid) + "-" + random);
    }

    fs::path makeFolder(const fs::path& p, fs::perms perms = fs::perms::owner_all)
    {
        fs::create_directory(p);
        // Set in a step of its own because the umask trims the mode a new folder gets. The file
        // added next makes removal deal with a folder that isn't empty, and later shows whether
        // the folder was left whole.
        fs::permissions(p, perms);
        touch(p / "image.fwu");
        return p;
    }

    fs::path root;
    std::string savedTmp;
    bool hadTmp = false;
};

TEST_F(PrivateTempDirTest, TheTemporaryDirectoryComesFromTmpdirWhenItIsADirectory)
{
    EXPECT_EQ(platform::systemTempDirectory(), root.string());
    // Trailing slashes are dropped, so paths built from the result compare equal to those under
    // root.
    setenv("TMPDIR", (root.string() + "///").c_str(), 1);
    EXPECT_EQ(platform::systemTempDirectory(), root.string());
    setenv("TMPDIR", (root / "missing").c_str(), 1);
    EXPECT_EQ(platform::systemTempDirectory(), "/tmp");
    setenv("TMPDIR", "relative/dir", 1);
    EXPECT_EQ(platform::systemTempDirectory(), "/tmp");
}

TEST_F(PrivateTempDirTest, NewFoldersAreFreshPrivateAndNamedForTheirProcess)
{
    const std::string a = platform::createPrivateTempDirectory("varnok-test");
    const std::string b = platform::createPrivateTempDirectory("varnok-test");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(fs::path(a).parent_path(), root);
    const std::string expectedStart = "varnok-test-" + std::to_string(::getpid()) + "-";
    // rfind with position 0 can match only at the very start, which makes this a prefix check.
    // With pid 4321 the start "varnok-test-4321-" has 17 characters, so the whole name must have
    // 23.
    EXPECT_EQ(fs::path(a).filename().string().rfind(expectedStart, 0), 0u) << a;
    EXPECT_EQ(fs::path(a).filename().string().size(), expectedStart.size() + 6);
    EXPECT_EQ(modeOf(a), 0700u);
    struct stat info{};
    ASSERT_EQ(::lstat(a.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());

    // An empty prefix or one with a slash is refused with an empty string; a slash would place the
    // folder somewhere other than directly in the temporary directory.
    EXPECT_EQ(platform::createPrivateTempDirectory(""), "");
    EXPECT_EQ(platform::createPrivateTempDirectory("a/b"), "");
}

TEST_F(PrivateTempDirTest, FoldersCanBeMadeUnderANonAsciiPath)
{
    const fs::path nonAscii = root / u8"J\u00fcrgen \u30c6\u30b9\u30c8";
    fs::create_directory(nonAscii);
    setenv("TMPDIR", nonAscii.c_str(), 1);
    const std::string made = platform::createPrivateTempDirectory("varnok-test");
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(fs::path(made).parent_path(), nonAscii);
    touch(fs::path(made) / "a.fwu");
    EXPECT_TRUE(platform::removePrivateTempDirectory(made));
    EXPECT_FALSE(fs::exists(made));
}

TEST_F(PrivateTempDirTest, RemovingTakesTheFilesInsideAndTheFolderButFollowsNoLink)
{
    const fs::path outside = root / "outside";
    fs::create_directory(outside);
    touch(outside / "keep.fwu");

    const std::string made = platform::createPrivateTempDirectory("varnok-test");
    ASSERT_FALSE(made.empty());
    touch(fs::path(made) / "a.fwu");
    // A listing that passed over dot files would leave this one behind, and the folder could then
    // not be removed.
    touch(fs::path(made) / ".hidden_temp.fwu");
    fs::create_symlink(outside / "keep.fwu", fs::path(made) / "link.fwu");

    EXPECT_TRUE(platform::removePrivateTempDirectory(made));
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::exists(outside / "keep.fwu"));

    // A link in place of the folder is not followed into its target.
    fs::create_directory_symlink(outside, root / "varnok-test-1-Zz9Zz9");
    // The link bears a well-formed folder name, so the refusal has to come from looking at what is
    // on disk.
    EXPECT_FALSE(platform::removePrivateTempDirectory((root / "varnok-test-1-Zz9Zz9").string()));
    EXPECT_TRUE(fs::exists(outside / "keep.fwu"));

    // A folder open to others is not one of ours.
    const fs::path open = makeFolder(root / "open", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read
                                                        | fs::perms::group_exec | fs::perms::others_exec);
    EXPECT_FALSE(platform::removePrivateTempDirectory(open.string()));
    EXPECT_TRUE(fs::exists(open / "image.fwu"));

    // A folder that is already gone counts as removed, while a relative path is refused.
    EXPECT_TRUE(platform::removePrivateTempDirectory((root / "never-made").string()));
    EXPECT_FALSE(platform::removePrivateTempDirectory("relative"));
}

// Two folders meet every condition; each of the others breaks one, so a dropped check shows up as
// a wrong count or a missing folder.
TEST_F(PrivateTempDirTest, OnlyFoldersOfEndedProcessesOfThisUserAndPrefixAreStale)
{
    const pid_t gone = endedPid();
    const fs::path stale = makeFolder(folder("varnok-fwu", gone));
    const fs::path staleToo = makeFolder(folder("varnok-fwu", gone, "Zz9Zz9"));
    const fs::path running = makeFolder(folder("varnok-fwu", ::getppid()));
    const fs::path ours = makeFolder(folder("varnok-fwu", ::getpid()));
    const fs::path otherPrefix = makeFolder(folder("other-fwu", gone));
    // Begins with the wanted prefix too, but "x" stands where the dash must follow.
    const fs::path longerPrefix = makeFolder(folder("varnok-fwux", gone));
    const fs::path openToOthers = makeFolder(folder("varnok-fwu", gone, "Open00"),
                                             fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const fs::path oddRandom = makeFolder(folder("varnok-fwu", gone, "short"));
    // Reading the pid only as far as its digits go would take "12x" for process 12.
    const fs::path oddPid = makeFolder(root / "varnok-fwu-12x-Ab12Cd");
    touch(root / ("varnok-fwu-" + std::to_string(gone) + "-File00"));

    const fs::path target = makeFolder(root / "target");
    fs::create_directory_symlink(target, folder("varnok-fwu", gone, "Link00"));

    EXPECT_EQ(platform::removeStalePrivateTempDirectories("varnok-fwu"), 2);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleToo));
    for (const fs::path& kept : { running, ours, otherPrefix, longerPrefix, openToOthers, oddRandom, oddPid, target })
        EXPECT_TRUE(fs::exists(kept / "image.fwu")) << kept;
    EXPECT_TRUE(fs::exists(root / ("varnok-fwu-" + std::to_string(gone) + "-File00")));
    // is_symlink looks at the link itself, so this shows that the link was left and not merely its
    // target.
    EXPECT_TRUE(fs::is_symlink(folder("varnok-fwu", gone, "Link00")));
}

TEST_F(PrivateTempDirTest, FoldersOfOtherUsersAreNeverTouched)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    const pid_t gone = endedPid();
    const fs::path theirs = makeFolder(folder("varnok-fwu", gone));
    // Root could delete this folder whatever its mode, so only the check of the owner can keep it.
    ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
    EXPECT_EQ(platform::removeStalePrivateTempDirectories("varnok-fwu"), 0);
    EXPECT_TRUE(fs::exists(theirs / "image.fwu"));
    EXPECT_FALSE(platform::removePrivateTempDirectory(theirs.string()));
    EXPECT_TRUE(fs::exists(theirs / "image.fwu"));
}
} // namespace
