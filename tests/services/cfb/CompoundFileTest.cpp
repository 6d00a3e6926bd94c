/*
 * Checks that compound files survive writing and reading, and that broken ones are refused. The
 * tests build a file in memory, save it, and examine the result in up to three ways: by loading it
 * again, by having a Python tool list it, and by reading fields at fixed offsets of the image. The
 * damage test goes the other way and patches single fields of a good image before loading it.
 * Sample and ExpectSample belong together: a change to the contents of one needs the same change
 * in the other.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "services/cfb/UCompoundFile.h"
#include "tests/foundation/Command.h"

using namespace qm;

namespace {

// Byte i is i % mod, so mod must be above 0 and at most 256 to keep the values apart. With an odd
// mod above 1 neighbouring sectors differ: for 251, byte 512 is 10 and not 0, and a sector read
// from the wrong place shows.
std::vector<std::uint8_t> Pattern(std::size_t size, int mod) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % mod);
    return bytes;
}

// Only the output is handed on, not the exit status, so a failed command shows up as text missing
// from it.
std::string Shell(const std::string& command) {
    return test::RunCommand(command).Output;
}

std::string Temp(const std::string& name) {
    // The process id keeps parallel runs apart. Tests within one process share the folder, so each
    // needs its own file name.
    const auto dir = std::filesystem::temp_directory_path() / ("qm_cfb_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// A workbook-like file: a big stream, a small one (mini stream), a storage with a stream.
TCompoundFile Sample() {
    TCompoundFile file;
    // At 10000 bytes this lies above the format's 4096-byte limit and takes 20 sectors of 512. The
    // streams of 100 and 300 bytes stay below it and go to the mini stream in 64-byte pieces.
    file.Root().CreateStream("Workbook")->Bytes() = Pattern(10000, 251);
    // The escape \x05 ends before the S only because S is no hex digit; a name starting with A to
    // F would be drawn into it.
    file.Root().CreateStream("\x05SummaryInformation")->Bytes() = Pattern(100, 7);
    TCfbElement* vba = file.Root().CreateStorage("_VBA_PROJECT_CUR");
    vba->Clsid[0] = 0x42;
    vba->StateBits = 5;
    vba->CreateStream("PROJECT")->Bytes() = Pattern(300, 13);
    return file;
}

void ExpectSample(const TCfbElement& root) {
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_EQ(root.Children().size(), 3u);
    // The stream was created as "Workbook": the lookup ignores case.
    const TCfbElement* wb = root.Find("WORKBOOK");
    ASSERT_NE(wb, nullptr);
    EXPECT_EQ(wb->ReadAll(), Pattern(10000, 251));
    EXPECT_EQ(root.Find("\x05SummaryInformation")->ReadAll(), Pattern(100, 7));
    const TCfbElement* vba = root.Find("_VBA_PROJECT_CUR");
    ASSERT_TRUE(vba && vba->IsStorage());
    EXPECT_EQ(vba->Clsid[0], 0x42);
    EXPECT_EQ(vba->StateBits, 5u);
    EXPECT_EQ(vba->Find("PROJECT")->ReadAll(), Pattern(300, 13));
}

// Copies the bytes because the offset need not be aligned. The value is taken in the machine's
// byte order, which matches the format on a little-endian one; at + 4 must lie within the vector.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    std::memcpy(&b[at], &v, 4);
}

}  // namespace

TEST(CompoundFile, WritesWhatAnIndependentReaderListsAndReadsBack) {
    const TCompoundFile file = Sample();
    const std::string path = Temp("sample.cfb");
    file.SaveToFile(path);
    const std::vector<std::uint8_t> image = file.SaveToMemory();
    EXPECT_EQ(image.size() % 512, 0u);
    EXPECT_EQ(std::filesystem::file_size(path), image.size());
    EXPECT_EQ(file.SaveToMemory(), image);  // times 0: the same bytes every time

    const std::string listed = Shell("/usr/bin/python3 " QM_CFB_TOOL " list '" + path + "' 2>&1");
    // The space after the size ends the number, so 100000 would not pass for 10000.
    EXPECT_NE(listed.find("Workbook 10000 "), std::string::npos) << listed;
    EXPECT_NE(listed.find("\x05SummaryInformation 100 "), std::string::npos) << listed;
    EXPECT_NE(listed.find("_VBA_PROJECT_CUR/PROJECT 300 "), std::string::npos) << listed;

    TCompoundFile fromFile;
    fromFile.LoadFromFile(path);
    ExpectSample(fromFile.Root());
    TCompoundFile fromMemory;
    fromMemory.LoadFromMemory(image.data(), image.size());
    ExpectSample(fromMemory.Root());
    // Copying keeps every element; the copy no longer needs the image.
    TCompoundFile copy;
    // The second argument names elements to leave out, again without regard to case.
    fromMemory.Root().CopyTo(copy.Root(), {"workbook"});
    // Dropping the source before the copy is read shows that the copied streams do not lean on it.
    fromMemory = TCompoundFile();
    EXPECT_EQ(copy.Root().Find("Workbook"), nullptr);
    EXPECT_EQ(copy.Root().Find("_VBA_PROJECT_CUR")->Find("PROJECT")->ReadAll(), Pattern(300, 13));
}

TEST(CompoundFile, ManyElementsBalanceAndLargeStreamsNeedTheDifat) {
    TCompoundFile file;
    for (int i = 0; i < 40; ++i) file.Root().CreateStream("S" + std::to_string(i))->Bytes() = Pattern(70 + i, 3 + i);
    // Over 109 FAT sectors: the DIFAT carries the rest.
    file.Root().CreateStream("Big")->Bytes() = Pattern(128 * 512 * 115, 255);
    const std::vector<std::uint8_t> image = file.SaveToMemory();
    // The header field at 0x48 counts the DIFAT sectors. One FAT sector maps 128 sectors of 512
    // bytes, so "Big" alone needs 115 of them, and the header has room for 109.
    EXPECT_GT(Get32(image, 0x48), 0u);
    TCompoundFile back;
    back.LoadFromMemory(image.data(), image.size());
    EXPECT_EQ(back.Root().Children().size(), 41u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(back.Root().Find("s" + std::to_string(i))->ReadAll(), Pattern(70 + i, 3 + i));
    EXPECT_EQ(back.Root().Find("Big")->ReadAll(), Pattern(128 * 512 * 115, 255));

    const std::string path = Temp("many.cfb");
    file.SaveToFile(path);
    const std::string listed = Shell("/usr/bin/python3 " QM_CFB_TOOL " list '" + path + "' 2>&1");
    EXPECT_NE(listed.find("S39 109 "), std::string::npos) << listed.substr(0, 500);
    EXPECT_NE(listed.find("Big 7536640 "), std::string::npos) << listed.substr(0, 500);
}

TEST(CompoundFile, ReadsAVersion4File) {
    const std::string path = Temp("v4.cfb");
    // The tool must write the same byte patterns as Pattern does, because the reads below compare
    // against them.
    ASSERT_EQ(std::system(("/usr/bin/python3 " QM_CFB_TOOL " make4 '" + path + "'").c_str()), 0);
    TCompoundFile file;
    file.LoadFromFile(path);
    EXPECT_EQ(file.Root().Find("Workbook")->ReadAll(), Pattern(10000, 251));
    EXPECT_EQ(file.Root().Find("Small")->ReadAll(), Pattern(100, 7));
}

TEST(CompoundFile, ElementsAreCreatedReplacedAndDestroyedByName) {
    TCompoundFile file;
    file.Root().CreateStream("A")->Bytes() = {1};
    file.Root().CreateStream("a")->Bytes() = {2};  // same name to the format
    ASSERT_EQ(file.Root().Children().size(), 1u);
    EXPECT_EQ(file.Root().Find("A")->ReadAll(), std::vector<std::uint8_t>{2});
    EXPECT_TRUE(file.Root().Destroy("A"));
    EXPECT_FALSE(file.Root().Destroy("A"));
    // The last name has 32 characters; the format allows 31 and a terminator.
    for (const char* bad : {"", "a/b", "12345678901234567890123456789012"}) {
        EXPECT_THROW(file.Root().CreateStream(bad), Exception) << bad;
    }
    file.Root().CreateStream("Empty");
    const std::vector<std::uint8_t> image = file.SaveToMemory();
    TCompoundFile back;
    back.LoadFromMemory(image.data(), image.size());
    EXPECT_EQ(back.Root().Find("Empty")->Size(), 0u);
    // Four bytes are also fewer than the eight of the format's signature.
    EXPECT_FALSE(TCompoundFile::IsCompoundFile("PK\3\4", 4));
    EXPECT_TRUE(TCompoundFile::IsCompoundFile(image.data(), image.size()));
}

TEST(CompoundFile, AFileCutShortWhileOpenRaisesInsteadOfReadingPastIt) {
    const std::string path = Temp("shrinking.cfb");
    Sample().SaveToFile(path);
    TCompoundFile file;
    file.LoadFromFile(path);
    std::filesystem::resize_file(path, 1024);  // the stream's sectors reach far beyond
    try {
        // Loading succeeded while the file was whole; the stream's bytes are fetched here, after
        // the cut, so the error has to come from ReadAll.
        file.Root().Find("Workbook")->ReadAll();
        ADD_FAILURE() << "no error";
    } catch (const ECompoundFileDamaged& e) {
        EXPECT_STREQ(e.what(), "Compound file is damaged: the file became shorter while it was read");
    }
}

TEST(CompoundFile, DamagedFilesAreRefusedWithTheirFault) {
    const std::vector<std::uint8_t> good = Sample().SaveToMemory();
    const std::uint32_t fatSector = Get32(good, 0x4C);
    const std::uint32_t dirSector = Get32(good, 0x30);
    // The header fills the first 512 bytes, so sector n starts at 512 + 512 * n. One FAT sector is
    // enough for this small sample, and its entries are 4 bytes each.
    const auto fatEntry = [&](std::uint32_t sector) { return 512 + 512 * fatSector + 4 * sector; };
    // Directory entries are 128 bytes, four to a sector; ids 0 and 1, used below, lie in the first
    // directory sector.
    const auto dirEntry = [&](int id) { return 512 + 512 * dirSector + 128 * id; };
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* message;
    };
    // The chain cases rely on a stream starting in sectors 0 and 1: pointing entry 1 back at 0
    // gives 0, 1, 0 and so on. An empty message means that only the common prefix is checked.
    const std::vector<Case> cases = {
        {"truncated header", [](auto& b) { b.resize(100); }, "the header is incomplete"},
        {"no signature", [](auto& b) { b[0] = 0; }, "the signature is missing"},
        {"sector size", [](auto& b) { b[0x1E] = 10; }, "unknown version or sector size"},
        {"FAT sector out of range", [](auto& b) { Put32(b, 0x4C, 5000); }, "sector 5000 is out of range"},
        {"too many FAT sectors", [](auto& b) { Put32(b, 0x2C, 100000); }, "more FAT sectors than the file holds"},
        {"directory chain loops", [&](auto& b) { Put32(b, fatEntry(dirSector), dirSector); },
         "directory chain loops"},
        {"stream chain loops", [&](auto& b) { Put32(b, fatEntry(1), 0); }, "stream chain loops"},
        {"stream chain leaves the file", [&](auto& b) { Put32(b, fatEntry(0), 900); }, "stream chain leaves the file"},
        {"size beyond the chain", [&](auto& b) { Put32(b, dirEntry(1) + 0x78, 50000); },
         "a stream is longer than its chain"},
        {"directory loops", [&](auto& b) { Put32(b, dirEntry(1) + 0x44, 0); }, "the directory loops"},
        {"entry out of range", [&](auto& b) { Put32(b, dirEntry(0) + 0x4C, 77); }, "a directory entry is out of range"},
        {"file cut short", [](auto& b) { b.resize(b.size() - 1024); }, ""},
    };
    for (const Case& c : cases) {
        // Every case starts from a new copy, so damages do not add up.
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        TCompoundFile file;
        try {
            // Loading alone must find the fault, even one in a stream's chain, as no stream is
            // read afterwards.
            file.LoadFromMemory(bytes.data(), bytes.size());
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ECompoundFileDamaged& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Compound file is damaged: ", 0), 0u) << c.name;
            if (*c.message) {
                EXPECT_EQ(e.what(), std::string("Compound file is damaged: ") + c.message) << c.name;
            }
        }
    }
}

// The written directory is a valid red-black tree in the format's name order, for every size.
TEST(CompoundFile, SiblingTreesAreValidRedBlackTrees) {
    for (int count : {1, 2, 3, 4, 7, 8, 20, 40}) {
        TCompoundFile file;
        // 101 is prime, so the names are distinct for all these counts, and they arrive out of
        // order: N0, N37, N74, N10.
        for (int i = 0; i < count; ++i) file.Root().CreateStream("N" + std::to_string(i * 37 % 101));
        const std::vector<std::uint8_t> image = file.SaveToMemory();
        const std::uint32_t dirSector = Get32(image, 0x30);
        const auto entry = [&](std::uint32_t id) { return 512 + 512 * dirSector + 128 * id; };
        const auto name = [&](std::uint32_t id) {
            std::u16string s;
            // The length at 0x40 counts bytes including the two of the terminator: N10 has 8, so k
            // runs over 0, 2 and 4. Taking the low byte of each character is enough for these
            // ASCII names.
            for (std::size_t k = 0; k + 2 < image[entry(id) + 0x40]; k += 2) s += static_cast<char16_t>(image[entry(id) + k]);
            return s;
        };
        // Returns the black height; checks order and colours below the node.
        std::function<int(std::uint32_t, const std::u16string*, const std::u16string*, bool)> check =
            [&](std::uint32_t id, const std::u16string* low, const std::u16string* high, bool parentRed) -> int {
            // A missing child counts as a black leaf, so a single black node has height 2.
            if (id == 0xFFFFFFFF) return 1;
            const bool red = image[entry(id) + 0x43] == 0;
            EXPECT_FALSE(red && parentRed) << count;
            const std::u16string n = name(id);
            const auto less = [](const std::u16string& a, const std::u16string& b) {
                // Shorter names come first whatever their letters, so N9 sorts before N10.
                return a.size() < b.size() || (a.size() == b.size() && a < b);
            };
            EXPECT_TRUE(!low || less(*low, n)) << count;
            EXPECT_TRUE(!high || less(n, *high)) << count;
            // Each child inherits the bounds of its ancestors with this node as the new limit,
            // which checks the order across whole subtrees and not just between parent and child.
            const int left = check(Get32(image, entry(id) + 0x44), low, &n, red);
            const int right = check(Get32(image, entry(id) + 0x48), &n, high, red);
            // Both sides must hold the same number of black nodes; a red node adds nothing to the
            // height passed up.
            EXPECT_EQ(left, right) << count;
            return left + (red ? 0 : 1);
        };
        // Entry 0 is the root storage, and its field at 0x4C leads to the top of the tree of its
        // children.
        const std::uint32_t top = Get32(image, entry(0) + 0x4C);
        EXPECT_EQ(image[entry(top) + 0x43], 1) << "the root of the siblings is black";
        check(top, nullptr, nullptr, false);
    }
}
