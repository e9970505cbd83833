// The Windows counterparts of the Linux backend's private-folder tests:
// owner-only access lists in place of mode 0700, reparse points (links and
// junctions) in place of symbolic links, process ids of this session.
#include <gtest/gtest.h>

#include "platform/PrivateTempDir.h"
#include "support/TestSystem.h"
#include "WindowsTestSupport.h"

#include <filesystem>
#include <fstream>

namespace
{
namespace fs = std::filesystem;

/** Every case gets a temporary directory of its own. */
class PrivateTempDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps runs side by side apart, and the test name does the same for cases
        // within one run.
        root = fs::path(::testing::TempDir())
               / ("privtmp-" + std::to_string(testsupport::currentProcessId()) + "-"
                  + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left a folder of the same name, and its contents would
        // upset the checks on what remains.
        fs::remove_all(root);
        fs::create_directories(root);
        redirect = std::make_unique<testsupport::ScopedTempDirectory>(root.string());
    }
    void TearDown() override
    {
        // The temporary directory setting is put back first, so it does not point to a deleted
        // folder. The error code overload then keeps a failed clean-up from throwing.
        redirect.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // The stream is a temporary that closes at the end of the statement. Windows could otherwise
    // refuse to delete the file while it is open.
    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

    // Builds a name in the form prefix, process id and random part, such as
    // varnok-fwu-1234-Ab12Cd. The default random part has the six characters that a real folder
    // has.
    fs::path folder(const std::string& prefix, unsigned pid, const char* random = "Ab12Cd")
    {
        return root / (prefix + "-" + std::to_string(pid) + "-" + random);
    }

    /** A folder with one file inside, private or open to everybody. */
    fs::path makeFolder(const fs::path& p, bool openToEverybody = false)
    {
        EXPECT_TRUE(openToEverybody ? wintest::makeFolderOpenToEverybody(p.string())
                                    : testsupport::makePrivateFolder(p.string()))
            << p;
        // The file lets later checks tell an untouched folder from one that was emptied but not
        // removed.
        touch(p / "image.fwu");
        return p;
    }

    fs::path root;
    std::unique_ptr<testsupport::ScopedTempDirectory> redirect;
};

TEST_F(PrivateTempDirTest, TheTemporaryDirectoryIsTheSystemsWithForwardSlashes)
{
    // Path comparison on Windows treats both kinds of slash alike, so the separate search for a
    // backslash is needed.
    EXPECT_EQ(fs::path(platform::systemTempDirectory()), root);
    EXPECT_EQ(platform::systemTempDirectory().find('\\'), std::string::npos);
}

TEST_F(PrivateTempDirTest, NewFoldersAreFreshPrivateAndNamedForTheirProcess)
{
    const std::string a = platform::createPrivateTempDirectory("varnok-test");
    const std::string b = platform::createPrivateTempDirectory("varnok-test");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(fs::path(a).parent_path(), root);
    const std::string expectedStart = "varnok-test-" + std::to_string(testsupport::currentProcessId()) + "-";
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // name begins with this text. The next check leaves exactly six characters after it.
    EXPECT_EQ(fs::path(a).filename().string().rfind(expectedStart, 0), 0u) << a;
    EXPECT_EQ(fs::path(a).filename().string().size(), expectedStart.size() + 6);
    // An empty prefix, or one holding either kind of slash, gives an empty string and not a
    // folder.
    EXPECT_EQ(platform::createPrivateTempDirectory(""), "");
    EXPECT_EQ(platform::createPrivateTempDirectory("a/b"), "");
    EXPECT_EQ(platform::createPrivateTempDirectory("a\\b"), "");

    // The access list is checked last, so the checks before it still run where the system keeps
    // none.
    if (!testsupport::systemKeepsAccessLists())
        GTEST_SKIP() << testsupport::kNoAccessLists;
    EXPECT_TRUE(testsupport::isPrivateFolder(a)) << wintest::accessListOf(a);
}

TEST_F(PrivateTempDirTest, FoldersCanBeMadeUnderANonAsciiPath)
{
    const fs::path nonAscii = root / fs::u8path(u8"J\u00fcrgen \u30c6\u30b9\u30c8");
    fs::create_directory(nonAscii);
    // Paths cross this interface as UTF-8. They are read back with u8path, because building a path
    // from a plain string on Windows would use the active code page.
    testsupport::ScopedTempDirectory here(nonAscii.u8string());
    const std::string made = platform::createPrivateTempDirectory("varnok-test");
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(fs::u8path(made).parent_path(), nonAscii);
    touch(fs::u8path(made) / "a.fwu");
    EXPECT_TRUE(platform::removePrivateTempDirectory(made));
    EXPECT_FALSE(fs::exists(fs::u8path(made)));
}

TEST_F(PrivateTempDirTest, RemovingTakesTheFilesInsideAndTheFolderButFollowsNoReparsePoint)
{
    const fs::path outside = root / "outside";
    fs::create_directory(outside);
    touch(outside / "keep.fwu");

    const std::string made = platform::createPrivateTempDirectory("varnok-test");
    ASSERT_FALSE(made.empty());
    touch(fs::path(made) / "a.fwu");
    // Making a link may fail for lack of rights. The result is kept so that the rest of the test
    // can run without one.
    const bool linked = wintest::makeFileLink(outside / "keep.fwu", fs::path(made) / "link.fwu");

    EXPECT_TRUE(platform::removePrivateTempDirectory(made));
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::exists(outside / "keep.fwu"));
    // A folder that is already gone counts as removed, whereas a relative path is refused.
    EXPECT_TRUE(platform::removePrivateTempDirectory((root / "never-made").string()));
    EXPECT_FALSE(platform::removePrivateTempDirectory("relative"));

    // A folder open to others is not one of ours.
    if (!testsupport::systemKeepsAccessLists())
        GTEST_SKIP() << testsupport::kNoAccessLists;
    const fs::path open = makeFolder(root / "open", true);
    EXPECT_FALSE(platform::removePrivateTempDirectory(open.string()));
    EXPECT_TRUE(fs::exists(open / "image.fwu"));

    // A link in place of the folder is not followed into its target.
    if (!linked || !wintest::makeFolderLink(outside, root / "varnok-test-1-Zz9Zz9"))
        GTEST_SKIP() << "no links here: this user may not make them, or the system does not keep them (Wine)";
    // The name has the usual form, with process id 1 and six random characters, so the refusal
    // rests on what stands there and not on how it is called.
    EXPECT_FALSE(platform::removePrivateTempDirectory((root / "varnok-test-1-Zz9Zz9").string()));
    EXPECT_TRUE(fs::exists(outside / "keep.fwu"));
}

TEST_F(PrivateTempDirTest, OnlyFoldersOfEndedProcessesOfThisUserAndPrefixAreStale)
{
    // One of the folders is told from ours by its access list alone.
    if (!testsupport::systemKeepsAccessLists())
        GTEST_SKIP() << testsupport::kNoAccessLists;
    const unsigned gone = testsupport::endedProcessId();
    ASSERT_NE(gone, 0u);
    const unsigned running = wintest::anotherRunningProcessId();
    ASSERT_NE(running, 0u);
    // These two folders are the only ones that meet every condition. Those after them each miss
    // one: the process still runs, or the prefix, access list, random part or process id does not
    // fit.
    const fs::path stale = makeFolder(folder("varnok-fwu", gone));
    const fs::path staleToo = makeFolder(folder("varnok-fwu", gone, "Zz9Zz9"));
    const fs::path alive = makeFolder(folder("varnok-fwu", running));
    const fs::path ours = makeFolder(folder("varnok-fwu", testsupport::currentProcessId()));
    const fs::path otherPrefix = makeFolder(folder("other-fwu", gone));
    // This name also begins with varnok-fwu, so comparing the start alone would match it. The dash
    // after the prefix has to be part of the comparison.
    const fs::path longerPrefix = makeFolder(folder("varnok-fwux", gone));
    const fs::path openToOthers = makeFolder(folder("varnok-fwu", gone, "Open00"), true);
    const fs::path oddRandom = makeFolder(folder("varnok-fwu", gone, "short"));
    const fs::path oddPid = makeFolder(root / "varnok-fwu-12x-Ab12Cd");
    // A plain file under a fully valid name must be neither counted nor deleted.
    touch(root / ("varnok-fwu-" + std::to_string(gone) + "-File00"));

    EXPECT_EQ(platform::removeStalePrivateTempDirectories("varnok-fwu"), 2);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleToo));
    // Looks for the file inside, so a folder that was emptied but left standing would fail as
    // well.
    for (const fs::path& kept : { alive, ours, otherPrefix, longerPrefix, openToOthers, oddRandom, oddPid })
        EXPECT_TRUE(fs::exists(kept / "image.fwu")) << kept;
    EXPECT_TRUE(fs::exists(root / ("varnok-fwu-" + std::to_string(gone) + "-File00")));
}
} // namespace
