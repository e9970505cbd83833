// Where the trace file goes by default on Linux: the user's XDG state folder,
// made private. (On Windows the same platform call gives a folder under the
// user's Local AppData: tests/platform/windows/UserDirs_test.cpp.)
#include "../GfTestSupport.h"

#include <filesystem>
#include <sys/stat.h>

using namespace gftest;

namespace
{
class GfTraceStateFolderTest : public GfTest
{
};

TEST_F(GfTraceStateFolderTest, DefaultFolderIsPrivateToTheUser)
{
    const auto root = std::filesystem::path(::testing::TempDir())
                      / ("gftrace-state-" + std::to_string(testsupport::currentProcessId()));
    std::filesystem::remove_all(root);
    const auto state = root / "state";
    testsupport::setEnvironment("XDG_STATE_HOME", state.c_str());
    GfTraceSetFileDirectory(nullptr);
    const std::string path = GfTraceCurrentFilePath();
    testsupport::setEnvironment("XDG_STATE_HOME", nullptr);
    EXPECT_EQ(path, (state / "varnok-updater" / "GfTrace.html").string());
    struct stat info{};
    ASSERT_EQ(::stat((state / "varnok-updater").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    GfTraceSetFileDirectory(nullptr);
    std::filesystem::remove_all(root);
}
} // namespace
