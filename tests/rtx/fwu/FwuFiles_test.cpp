// Search patterns, file records, header and range checks, and reading image
// bytes by device address, against real files in a scratch folder.
#include "rtx/fwu/FwuFiles.h"
#include "tests/rtx/fwu/FwuTestFiles.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// The order of the members matters: dir takes its path from holder, so holder must be constructed
// first. The folder and all its contents go when the test leaves scope.
struct ScratchFolder
{
    juce::TemporaryFile holder;
    juce::File dir = holder.getFile();
    ScratchFolder() { dir.createDirectory(); }
    ~ScratchFolder() { dir.deleteRecursively(); }
    std::string path(const std::string& name) const { return (dir.getFullPathName() + "/" + name).toStdString(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        fwutest::writeFile(path(name), bytes);
        return path(name);
    }
};

// Gives each test an initialised, empty file set and releases its records and patterns afterwards.
// Teardown passes no callback, so removed only collects what happens during rescans.
struct FileSetFixture : ::testing::Test
{
    FwuFileSet set;
    std::vector<std::string> removed;
    FileSetFixture() { FwuFileSetInit(&set); }
    ~FileSetFixture() override
    {
        FwuFilesClear(&set, nullptr, nullptr);
        FwuPathRemove(&set, nullptr);
    }
    static void onRemoved(void* context, FwuFile* file)
    {
        // Stores a copy of the path, because the record itself is on its way out when this is
        // called.
        static_cast<FileSetFixture*>(context)->removed.push_back(file->path);
    }
    void rescan() { FwuRescan(&set, onRemoved, this); }
    std::vector<std::string> files()
    {
        std::vector<std::string> paths;
        for (GfListLink* l = GfListFirst(&set.files); l != nullptr; l = GfListNext(&set.files, l))
            paths.push_back(GF_CONTAINER_OF(l, FwuFile, link)->path);
        return paths;
    }
    std::vector<std::string> patterns()
    {
        std::vector<std::string> list;
        for (GfListLink* l = GfListFirst(&set.paths); l != nullptr; l = GfListNext(&set.paths, l))
            list.push_back(GF_CONTAINER_OF(l, FwuPath, link)->pattern);
        return list;
    }
    // Needs a non-empty list, since the record address is computed from the link without a null
    // check. Call it again after a rescan instead of keeping the pointer, as records can be
    // dropped there.
    FwuFile* first() { return GF_CONTAINER_OF(GfListFirst(&set.files), FwuFile, link); }
};

// Unlike a fixed spacing, explicit addresses let a test choose the gaps. The address also goes
// into the pattern, tying the data to its place.
fwutest::Image imageOf(std::vector<std::pair<uint32_t, size_t>> ranges)
{
    fwutest::Image image;
    for (auto [address, size] : ranges)
        image.ranges.push_back({ address, fwutest::pattern(size, address) });
    return image;
}
} // namespace

TEST_F(FileSetFixture, PatternsAreUniqueAndRemovable)
{
    FwuPathAdd(&set, "/a/*.fwu");
    FwuPathAdd(&set, "/b/*.fwu");
    // Adding a known pattern again neither duplicates nor moves it. Further down, removing an
    // unknown one changes nothing, and a null pattern removes them all.
    FwuPathAdd(&set, "/a/*.fwu");
    EXPECT_EQ((std::vector<std::string>{ "/a/*.fwu", "/b/*.fwu" }), patterns());
    FwuPathRemove(&set, "/b/*.fwu");
    FwuPathRemove(&set, "/c/*.fwu");
    EXPECT_EQ((std::vector<std::string>{ "/a/*.fwu" }), patterns());
    FwuPathAdd(&set, "/b/*.fwu");
    FwuPathRemove(&set, nullptr);
    EXPECT_TRUE(patterns().empty());
}

TEST_F(FileSetFixture, RescanKeepsValidFilesOnceInDiscoveryOrder)
{
    ScratchFolder folder;
    const auto good = fwutest::container(imageOf({ { 0x1000, 64 } }), imageOf({}));
    auto badMagic = good;
    badMagic[0] = 'X';
    auto badHeaderSum = good;
    badHeaderSum[61] ^= 0x01;
    // One byte short of the 64-byte header, so not even the header can be read in full.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 63);
    auto badRange = good;
    // Hits the fourth data byte of the first record, behind its 8-byte head, which leaves the
    // header and its checksum intact.
    badRange[64 + 8 + 3] ^= 0xFF;

    // b.fwu is written before a.fwu, yet a is expected first, so the order within a pattern does
    // not follow creation.
    const std::string b = folder.write("b.fwu", good);
    const std::string a = folder.write("a.fwu", good);
    folder.write("magic.fwu", badMagic);
    folder.write("sum.fwu", badHeaderSum);
    folder.write("short.fwu", truncated);
    const std::string range = folder.write("range.fwu", badRange);
    folder.write("other.bin", good);

    // Reached through two patterns, a file still has one record.
    FwuPathAdd(&set, folder.path("*.fwu").c_str());
    // Matches only a.fwu and b.fwu, both already found by the first pattern. The next pattern
    // names a folder that does not exist, which must not disturb the search.
    FwuPathAdd(&set, folder.path("?.fwu").c_str());
    FwuPathAdd(&set, folder.path("missing/*.fwu").c_str());
    rescan();
    EXPECT_EQ((std::vector<std::string>{ a, b, range }), files());

    // Header good, ranges bad: listed, but refused for transfers.
    FwuFile* rangeFile = GF_CONTAINER_OF(GfListNext(&set.files, GfListNext(&set.files, GfListFirst(&set.files))),
                                         FwuFile, link);
    // Loading the header succeeds while loading the ranges fails, and the failure must leave an
    // empty range list, not a partly filled one.
    EXPECT_NE(nullptr, FwuFileLoadHeader(rangeFile));
    EXPECT_EQ(0, FwuFileLoadRanges(rangeFile));
    EXPECT_TRUE(GfListIsEmpty(&rangeFile->loRanges));
    EXPECT_NE(0, FwuFileLoadRanges(first()));
    EXPECT_EQ(1u, FwuListCount(&first()->loRanges));

    // A file that disappears is dropped at the next search, and whoever
    // used its record hears of it first.
    removed.clear();
    juce::File(b).deleteFile();
    rescan();
    // Looks for b among the reported paths without requiring it to be the only one.
    EXPECT_NE(removed.end(), std::find(removed.begin(), removed.end(), b));
    EXPECT_EQ((std::vector<std::string>{ a, range }), files());

    // Without patterns nothing is found.
    FwuPathRemove(&set, nullptr);
    rescan();
    EXPECT_TRUE(files().empty());
}

TEST_F(FileSetFixture, ReplacedFileIsReadAgainAtRescan)
{
    ScratchFolder folder;
    fwutest::Image lo = imageOf({ { 0x1000, 16 } });
    const std::string path = folder.write("x.fwu", fwutest::container(lo, imageOf({})));
    FwuPathAdd(&set, folder.path("*.fwu").c_str());
    rescan();
    ASSERT_EQ(1u, files().size());
    // Loads the ranges before the file is replaced; otherwise the empty list checked after the
    // rescan would prove nothing.
    ASSERT_NE(0, FwuFileLoadRanges(first()));

    // Only the link date changes, so the new file has the same length and the same ranges as the
    // old one, and size alone cannot reveal the replacement.
    lo.linkDate[0] = 0x24;
    folder.write("x.fwu", fwutest::container(lo, imageOf({})));
    rescan();
    ASSERT_EQ(1u, files().size());
    EXPECT_TRUE(GfListIsEmpty(&first()->loRanges));  // read again on next use
    FwuImageDescriptor d;
    FwuDecodeDescriptor(FwuFileLoadHeader(first()), FWU_IMAGE_LO, &d);
    EXPECT_EQ(0x24, d.linkDate[0]);
}

TEST_F(FileSetFixture, ReadByAddress)
{
    // Ranges 0x1000..0x1100 and 0x2000..0x2010 (Size 5 and Size 0 records
    // on the way, whose filler must be skipped), total 0x115.
    ScratchFolder folder;
    const fwutest::Image lo = imageOf({ { 0x1000, 0x100 }, { 0x1800, 5 }, { 0x1900, 0 }, { 0x2000, 0x10 } });
    const auto file = fwutest::container(lo, imageOf({}));
    folder.write("r.fwu", file);
    FwuPathAdd(&set, folder.path("*.fwu").c_str());
    rescan();
    FwuFile* f = first();
    ASSERT_NE(0, FwuFileLoadRanges(f));
    EXPECT_EQ(0x115u, FwuRangesTotal(&f->loRanges));

    // The address and length go in as requested and come back as served. The position counts image
    // bytes over the ranges in order, without gaps: 0x2008 is 8 bytes into the last range, which
    // begins at 0x100 + 5 + 0 = 0x105, giving 0x10D.
    struct Case
    {
        const char* name;
        uint32_t address, length;
        uint32_t servedAddress, servedLength, position;
    };
    // One call serves bytes from a single range: 0x40 bytes from 0x10F0 are cut to 0x10 at the
    // range's end. An address in a gap moves up to the next range with data, so 0x1200 becomes
    // 0x1800. Past the last range, address and length come back as 0 and the position is the
    // total, 0x115; the last case also has an address plus length beyond 32 bits.
    const Case cases[] = {
        { "start in the gap before the first range", 0x0800, 0x20, 0x1000, 0x20, 0 },
        { "inside a range", 0x1010, 0x20, 0x1010, 0x20, 0x10 },
        { "running past the end of a range", 0x10F0, 0x40, 0x10F0, 0x10, 0xF0 },
        { "in the gap after a range", 0x1200, 0x40, 0x1800, 5, 0x100 },
        { "the five-byte range", 0x1802, 0x40, 0x1802, 3, 0x102 },
        { "the last range", 0x2008, 0x40, 0x2008, 8, 0x10D },
        { "zero length", 0x1004, 0, 0x1004, 0, 4 },
        { "past the last range", 0x2010, 0x40, 0, 0, 0x115 },
        { "far past the last range", 0xFFFFFFF0u, 0x40, 0, 0, 0x115 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint32_t address = c.address, length = c.length;
        // The extra byte keeps buffer[length] valid even when the full length is served, and the
        // 0xEE fill shows whether the byte after the served data was touched.
        std::vector<uint8_t> buffer(c.length + 1, 0xEE);
        const uint32_t position = FwuReadByAddress(f, &f->loRanges, &address, buffer.data(), &length);
        EXPECT_EQ(c.servedAddress, address);
        EXPECT_EQ(c.servedLength, length);
        EXPECT_EQ(c.position, position);
        // Finds the range that holds the served address and compares with its source data. Cases
        // that serve nothing skip this, as there are no bytes to compare.
        for (const auto& r : lo.ranges)
            if (length > 0 && address >= r.address && address < r.address + r.data.size())
                EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + length,
                                       r.data.begin() + (address - r.address)));
        EXPECT_EQ(0xEE, buffer[length]);  // nothing beyond what was served
    }
}
