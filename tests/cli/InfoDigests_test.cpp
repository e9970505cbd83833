// The digests info prints are those a person gets from `sha256sum` of the
// carried images written to files: the same bytes, the same algorithm, the
// same spelling.
#include "CliTestSupport.h"

#include "cli/ExitCode.h"
#include "resources/FwuImages.h"
#include "usb/Products.h"

#include <optional>

using namespace clitest;

namespace
{
/** What `sha256sum` prints for the bytes, its first word; none when it cannot be run. */
std::optional<juce::String> sha256sumOf (const varnok::resources::Blob& bytes)
{
    juce::TemporaryFile file;
    if (! file.getFile().replaceWithData (bytes.data, bytes.size))
        return juce::String ("(could not write " + file.getFile().getFullPathName() + ")");

    juce::ChildProcess tool;
    if (! tool.start (juce::StringArray { "sha256sum", file.getFile().getFullPathName() }, juce::ChildProcess::wantStdOut))
        return std::nullopt;
    const auto output = tool.readAllProcessOutput();
    if (! tool.waitForProcessToFinish (30000) || tool.getExitCode() != 0)
        return juce::String ("(sha256sum failed: " + output + ")");
    return output.upToFirstOccurrenceOf (" ", false, false);
}

TEST (CommandLineInfo, EachDigestIsWhatSha256sumSaysOfTheCarriedImage)
{
    // Where the tool is missing, or runs but cannot read this program's files
    // (a Linux tool started from a Windows build under Wine), there is nothing
    // to compare with.
    const auto probe = sha256sumOf ({ reinterpret_cast<const unsigned char*> ("x"), 1 });
    if (! probe.has_value())
        GTEST_SKIP() << "sha256sum cannot be run here (coreutils' tool is not on the PATH)";
    if (*probe != "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881")
        GTEST_SKIP() << "sha256sum runs here but does not read this program's files: " << probe->toStdString();

    CliRig rig;
    ASSERT_EQ (rig.run (args ("info --json")), ExitCode::done) << rig.console.errors;
    const auto products = rig.json()["products"];

    int compared = 0;
    for (int i = 0; i < products.size(); ++i)
    {
        const auto name = products[i]["name"].toString();
        std::vector<varnok::resources::Blob> carried;
        if (const auto wired = wiredProductNamed (name.toStdString()))
            carried.push_back (wiredProduct (*wired).carriedImage());
        else
            carried = { varnok::resources::fwuImageA(), varnok::resources::fwuImageB() };

        const auto images = products[i]["images"];
        ASSERT_EQ (images.size(), (int) carried.size()) << name;
        for (int j = 0; j < images.size(); ++j)
        {
            const auto expected = sha256sumOf (carried[(size_t) j]);
            ASSERT_TRUE (expected.has_value());
            EXPECT_EQ (images[j]["sha256"].toString(), *expected) << name << ", image " << j;
            ++compared;
        }
    }
    // Every carried image: one of each wired product and the wireless pair.
    EXPECT_EQ (compared, wiredProductCount + 2);

    // The column form prints the same digests.
    const auto json = rig.console.output;
    rig.console.output.clear();
    ASSERT_EQ (rig.run (args ("info")), ExitCode::done);
    for (int i = 0; i < products.size(); ++i)
        for (int j = 0; j < products[i]["images"].size(); ++j)
            EXPECT_TRUE (rig.console.output.contains (products[i]["images"][j]["sha256"].toString())) << json;
}
} // namespace
