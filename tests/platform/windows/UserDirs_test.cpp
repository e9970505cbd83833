// The Windows counterparts of the Linux backend's user-folder tests: the
// state folder under Local AppData, owner-only access lists in place of mode
// 0700, and reparse points in place of symbolic links.
#include <gtest/gtest.h>

#include "platform/UserDirs.h"
#include "support/TestSystem.h"
#include "WindowsTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

// Binary mode hands over the bytes as they lie on the disk, so a line end stored as two characters
// would show in a comparison. A file that cannot be opened reads as empty text, the same as an
// empty one.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test works in a folder of its own below the temporary directory, named by process id and
// test name, so that test programs running side by side do not meet. The folder member is already
// private when a test body starts; root itself is made with ordinary rights.
class UserDirsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = fs::path(::testing::TempDir())
               / ("userdirs-" + std::to_string(testsupport::currentProcessId()) + "-"
                  + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so an earlier run that was cut short may have left a
        // folder of this name.
        fs::remove_all(root);
        fs::create_directories(root);
        folder = root / "private";
        ASSERT_TRUE(testsupport::makePrivateFolder(folder.string()));
    }
    void TearDown() override
    {
        // With an error code the removal reports failure instead of throwing, so a file still held
        // open does not fail a finished test.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
    fs::path folder;
};

TEST_F(UserDirsTest, StateFolderIsMadePrivateUnderLocalAppData)
{
    // This folder lies in the user's real Local AppData, outside root, so TearDown does not reach
    // it: the process id keeps its name apart and the test removes it itself.
    const std::string name = "varnok-test-" + std::to_string(testsupport::currentProcessId());
    const std::string state = platform::privateStateDirectory(name.c_str());
    ASSERT_FALSE(state.empty());
    std::string local;
    ASSERT_TRUE(testsupport::getEnvironment("LOCALAPPDATA", local));
    EXPECT_EQ(fs::path(state), fs::path(local) / name);
    EXPECT_EQ(state.find('\\'), std::string::npos) << state;
    EXPECT_EQ(platform::privateStateDirectory(name.c_str()), state);  // found again, still private
    EXPECT_EQ(platform::privateStateDirectory("a\\b"), "");

    // Everything that needs the folder is read before it is removed, and it is removed before the
    // skip, because GTEST_SKIP leaves the test at once.
    const bool keptRights = testsupport::systemKeepsAccessLists();
    const bool isPrivate = testsupport::isPrivateFolder(state);
    const std::string rights = wintest::accessListOf(state);
    fs::remove(state);
    if (!keptRights)
        GTEST_SKIP() << testsupport::kNoAccessLists;
    EXPECT_TRUE(isPrivate) << rights;
}

TEST_F(UserDirsTest, TheProgramsFolderFollowsLocalAppDataWhereItNamesAFolder)
{
    std::string saved;
    ASSERT_TRUE(testsupport::getEnvironment("LOCALAPPDATA", saved));
    // Puts the variable back however the test ends, a failed assertion included, since the
    // environment belongs to the whole process and later tests read it.
    struct Restore
    {
        std::string value;
        ~Restore() { testsupport::setEnvironment("LOCALAPPDATA", value.c_str()); }
    } restore{ saved };

    // Moved aside, as a test or a portable set-up does: the history follows,
    // made below it folder by folder.
    const fs::path moved = root / "moved";
    testsupport::setEnvironment("LOCALAPPDATA", moved.string().c_str());
    const std::string state = platform::programStateDirectory();
    EXPECT_EQ(fs::path(state), moved / "Varnok" / "Firmware Updater");
    EXPECT_TRUE(fs::is_directory(moved / "Varnok" / "Firmware Updater"));
    EXPECT_EQ(state.find('\\'), std::string::npos) << state;

    // A value that names no absolute folder is not taken: the system's
    // known folder is.
    for (const char* wrong : { "relative\\state", "" })
    {
        SCOPED_TRACE(wrong);
        testsupport::setEnvironment("LOCALAPPDATA", wrong);
        const std::string known = platform::programStateDirectory();
        EXPECT_FALSE(known.empty());
        EXPECT_EQ(known.find("relative"), std::string::npos) << known;
        // True when the path ends in the product's folders: the suffix has 24 characters, so in
        // C:/Users/u/AppData/Local/Varnok/Firmware Updater, 48 long, it must begin at 48 - 24 =
        // 24.
        EXPECT_EQ(known.size() - std::string("/Varnok/Firmware Updater").size(),
                  known.rfind("/Varnok/Firmware Updater"))
            << known;
    }
}

TEST_F(UserDirsTest, FolderThatOthersMayWriteOrALinkIsRefused)
{
    if (!testsupport::systemKeepsAccessLists())
        GTEST_SKIP() << testsupport::kNoAccessLists;
    EXPECT_TRUE(platform::ensurePrivateDirectory(folder.string()));
    // Neither folder exists yet: the missing parent is made on the way.
    EXPECT_TRUE(platform::ensurePrivateDirectory((root / "made" / "below").string()));
    EXPECT_TRUE(testsupport::isPrivateFolder((root / "made" / "below").string()));

    ASSERT_TRUE(wintest::makeFolderOpenToEverybody((root / "open").string()));
    EXPECT_FALSE(platform::ensurePrivateDirectory((root / "open").string()));
    // Opening a file checks the folder by itself, without relying on an earlier
    // ensurePrivateDirectory.
    EXPECT_EQ(platform::openPrivateFile((root / "open").string(), "log"), nullptr);

    EXPECT_FALSE(platform::ensurePrivateDirectory("relative\\folder"));
    // The link comes last because a skip here ends the test, and the checks above need no link.
    if (!wintest::makeFolderLink(folder, root / "link"))
        GTEST_SKIP() << "no links here: this user may not make them, or the system does not keep them (Wine)";
    // The link leads to the private folder accepted above, so only its being a link can cause the
    // refusal.
    EXPECT_FALSE(platform::ensurePrivateDirectory((root / "link").string()));
}

TEST_F(UserDirsTest, PrivateFilesAreAppendedRenamedAndRemovedInsideTheFolder)
{
    const std::string dir = folder.string();
    std::FILE* f = platform::openPrivateFile(dir, "log");
    ASSERT_NE(f, nullptr);
    std::fputs("one\n", f);
    std::fclose(f);
    f = platform::openPrivateFile(dir, "log");
    ASSERT_NE(f, nullptr);
    std::fputs("two\n", f);
    std::fclose(f);
    // Shows both that the second open kept the first line and that line ends are written
    // untranslated.
    EXPECT_EQ(readFile(folder / "log"), "one\ntwo\n");

    EXPECT_TRUE(platform::renamePrivateFile(dir, "log", "log.old"));
    EXPECT_EQ(readFile(folder / "log.old"), "one\ntwo\n");
    // Opening alone makes a new, empty log, so after the next rename an empty log.old proves that
    // the 8 bytes of the earlier one were replaced.
    f = platform::openPrivateFile(dir, "log");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(platform::renamePrivateFile(dir, "log", "log.old"));  // replaces the earlier one
    EXPECT_EQ(readFile(folder / "log.old"), "");

    EXPECT_TRUE(platform::removePrivateFile(dir, "log.old"));
    EXPECT_FALSE(fs::exists(folder / "log.old"));
    // A file that was never there counts as removed.
    EXPECT_TRUE(platform::removePrivateFile(dir, "never"));

    // A name must be one plain component: separators and dots could lead out of the folder, and on
    // NTFS a colon names a stream within a file.
    for (const char* bad : { "", ".", "..", "a\\b", "a/b", "log:stream" })
    {
        EXPECT_EQ(platform::openPrivateFile(dir, bad), nullptr) << bad;
        EXPECT_FALSE(platform::removePrivateFile(dir, bad)) << bad;
    }
}

TEST_F(UserDirsTest, PrivateFileOperationsNeverFollowALink)
{
    const fs::path victim = root / "victim";
    std::ofstream(victim) << "keep";
    if (!wintest::makeFileLink(victim, folder / "log"))
        GTEST_SKIP() << "no links here: this user may not make them, or the system does not keep them (Wine)";
    EXPECT_EQ(platform::openPrivateFile(folder.string(), "log"), nullptr);
    EXPECT_EQ(readFile(victim), "keep");

    EXPECT_TRUE(platform::removePrivateFile(folder.string(), "log"));  // the link goes, not its target
    EXPECT_EQ(readFile(victim), "keep");

    const fs::path elsewhere = root / "elsewhere";
    // The target is private itself, so the refusal below can come only from the link in the path.
    ASSERT_TRUE(testsupport::makePrivateFolder(elsewhere.string()));
    ASSERT_TRUE(wintest::makeFolderLink(elsewhere, root / "linked"));
    EXPECT_EQ(platform::openPrivateFile((root / "linked").string(), "log"), nullptr);
    // A refusal must also leave nothing behind: no log may have been made through the link before
    // it was noticed.
    EXPECT_FALSE(fs::exists(elsewhere / "log"));
}
} // namespace
