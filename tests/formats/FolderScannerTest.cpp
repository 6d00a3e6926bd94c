/*
 * Checks TFolderScanner on a real folder tree: which names a mask takes, in what order the files
 * come, and how Count differs from FirstFile. Each case sets folder, mask and recursion before
 * Scan and compares the results. The last part uses one scanner again for a folder of empty files,
 * for Reset and for a missing folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../foundation/TempDir.h"
#include "formats/UFolderScanner.h"

using namespace qm;

namespace {

using TNames = std::vector<std::string>;

// The scanned files relative to the folder.
TNames Relative(const TFolderScanner& scanner, const std::string& root) {
    TNames names;
    // Cuts the folder and one slash, so root must come without a final slash: with "/t/data",
    // "/t/data/sub/c.csv" gives "sub/c.csv".
    for (const std::string& path : scanner.FileList) names.push_back(path.substr(root.size() + 1));
    return names;
}

}  // namespace

TEST(FolderScanner, MasksOrderAndFirstFile) {
    TTempDir dir;
    const std::string root = dir.Path("data");
    std::filesystem::create_directories(root + "/sub/deeper");
    dir.Write("data/b.csv", "1");
    dir.Write("data/a.csv", "");  // empty: not the first file
    // Needs a file system that tells letter case apart; elsewhere this would write over a.csv.
    dir.Write("data/a.CSV", "1");
    dir.Write("data/a.csvx", "1");
    dir.Write("data/.DS_Store", "1");
    // Expected in no list, although its ending fits "*.csv".
    dir.Write("data/x.DS_Store.csv", "1");
    dir.Write("data/README", "1");
    dir.Write("data/sub/c.csv", "1");
    dir.Write("data/sub/deeper/d.csv", "1");
    // A link back up the tree, and a linked file.
    std::filesystem::create_directory_symlink(root, root + "/sub/loop");
    std::filesystem::create_symlink(root + "/b.csv", root + "/sub/linked.csv");

    // The order ignores letter case, so README comes after b.csv. FirstFile is the first file with
    // content: for "*.csv" that is b.csv, though a.csv leads the list.
    struct Case {
        const char* name;
        std::string mask;
        bool recursive;
        TNames files;
        std::string first;
    } cases[] = {
        {"exact extension", "*.csv", false, {"a.csv", "b.csv"}, "b.csv"},
        {"every file", "*.*", false, {"a.CSV", "a.csv", "a.csvx", "b.csv", "README"}, "a.CSV"},
        {"no extension", "*", false, {"README"}, "README"},
        {"name pattern", "B?.csv", false, {}, ""},
        {"name pattern without case", "B*.csv", false, {"b.csv"}, "b.csv"},
        {"recursive: own files first, links not followed",
         "*.csv",
         true,
         {"a.csv", "b.csv", "sub/c.csv", "sub/linked.csv", "sub/deeper/d.csv"},
         "b.csv"},
    };
    for (const auto& c : cases) {
        TFolderScanner scanner;
        scanner.SetFolder(root);
        scanner.SetMask(c.mask);
        scanner.SetRecursive(c.recursive);
        scanner.Scan();
        EXPECT_EQ(Relative(scanner, root), c.files) << c.name;
        EXPECT_EQ(scanner.Count, static_cast<std::int64_t>(c.files.size())) << c.name;
        EXPECT_EQ(scanner.FirstFile, c.first.empty() ? "" : root + "/" + c.first) << c.name;
    }

    // Only empty files: a count but no first file.
    TFolderScanner scanner;
    scanner.SetFolder(root + "/");
    scanner.SetMask("*.csv");
    // Now both matching files at the top are empty. Recursion was never set on this scanner, so
    // the count is 2.
    dir.Write("data/b.csv", "");
    scanner.Scan();
    EXPECT_EQ(scanner.Count, 2);
    EXPECT_EQ(scanner.FirstFile, "");
    EXPECT_EQ(scanner.FileList[0], root + "/a.csv");
    scanner.Reset();
    EXPECT_EQ(scanner.Count, 0);
    EXPECT_TRUE(scanner.FileList.Empty());

    // A missing folder has no files.
    scanner.SetFolder(dir.Path("none"));
    scanner.Scan();
    EXPECT_EQ(scanner.Count, 0);
}
