/*
 * Exercises the file search in layers: the wildcard matcher and the prefix length work on plain
 * strings, then findFiles and fileModificationTime run on a real temporary folder that the test
 * fills and deletes again.
 */
#include "platform/FileSearch.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

TEST(FileSearch, WildcardRules)
{
    struct Case
    {
        const char* pattern;
        const char* name;
        bool match;
    };
    // Case counts, ? takes exactly one character and * may take none. Brackets are literal, not a
    // set: "[ab].fwu" matches a file of that very name but not "a.fwu".
    const Case cases[] = {
        { "*.fwu", "a.fwu", true },      { "*.fwu", ".fwu", true },        { "*.fwu", "a.fwu.bak", false },
        { "*.fwu", "a.FWU", false },     { "?.fwu", "ab.fwu", false },     { "??.fwu", "ab.fwu", true },
        { "*", "", true },               { "a*b*c", "aXbYbZc", true },      { "a*b*c", "aXbYbZ", false },
        { "[ab].fwu", "a.fwu", false },  { "[ab].fwu", "[ab].fwu", true }, { "**x", "yyx", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.match, platform::wildcardMatch(c.pattern, c.name)) << c.pattern << " " << c.name;
}

TEST(FileSearch, PrefixKeepsTheTrailingSeparator)
{
    // The length runs up to and including the last slash, so "/tmp/" gives 5, and a pattern
    // without a folder gives 0.
    EXPECT_EQ(5u, platform::fileSearchPrefixLength("/tmp/*.fwu"));
    EXPECT_EQ(0u, platform::fileSearchPrefixLength("*.fwu"));
    EXPECT_EQ(4u, platform::fileSearchPrefixLength("a/b/"));
}

TEST(FileSearch, FindsMatchingEntriesInNameOrder)
{
    juce::TemporaryFile dirHolder;
    const juce::File dir = dirHolder.getFile();
    ASSERT_TRUE(dir.createDirectory());
    // b is made before a, so creation order cannot pass for name order. sub.fwu is a folder,
    // because folders count as matches too.
    for (const char* name : { "b.fwu", "a.fwu", "c.txt", "sub.fwu" })
        if (juce::String(name) == "sub.fwu")
            dir.getChildFile(name).createDirectory();
        else
            dir.getChildFile(name).replaceWithText("x");

    std::vector<std::string> found;
    const std::string pattern = (dir.getFullPathName() + "/*.fwu").toStdString();
    // The lambda captures nothing; the vector reaches it through the context pointer.
    const size_t count = platform::findFiles(
        pattern.c_str(), [](void* c, const char* n) { static_cast<std::vector<std::string>*>(c)->push_back(n); },
        &found);
    EXPECT_EQ(3u, count);
    EXPECT_EQ((std::vector<std::string>{ "a.fwu", "b.fwu", "sub.fwu" }), found);

    std::int64_t seconds = 0;
    EXPECT_TRUE(platform::fileModificationTime((dir.getFullPathName() + "/a.fwu").toRawUTF8(), seconds));
    EXPECT_GT(seconds, 0);
    EXPECT_FALSE(platform::fileModificationTime((dir.getFullPathName() + "/none").toRawUTF8(), seconds));

    EXPECT_EQ(0u, platform::findFiles((dir.getFullPathName() + "/missing/*.fwu").toRawUTF8(), nullptr, nullptr));
    dir.deleteRecursively();
}
