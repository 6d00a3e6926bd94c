/*
 * Walks a folder and collects the full paths of the files whose names pass a mask. SetFolder,
 * SetMask and SetRecursive prepare the walk; Scan works out the mask's extension once and hands it
 * down through the recursive ScanFolder. A name has to pass two tests, the mask, which ignores the
 * case of ASCII letters, and the extension, which does not. Results pile up in Count, FirstFile
 * and FileList, so Reset has to run between scans.
 */
#include "formats/UFolderScanner.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "foundation/UStringList.h"

namespace fs = std::filesystem;

namespace qm {

namespace {

// The text from the last "." of a name; empty without one.
std::string ExtensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

// "*" any run of characters, "?" any one character; letters compare without
// case, as folder searches do.
bool WildcardMatch(std::string_view mask, std::string_view name) {
    std::size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
    const auto same = [](char a, char b) {
        return a == b ||
               (static_cast<unsigned char>(a) < 128 && static_cast<unsigned char>(b) < 128 &&
                std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)));
    };
    while (n < name.size()) {
        // A "*" in the mask is kept out of the literal comparison, else a "*" in the name would
        // use it up as a single character.
        if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && same(mask[m], name[n])))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != std::string_view::npos) {
            // On a mismatch the last "*" takes in one more character and matching resumes behind
            // it. For "*ab" on "aab" the "*" first covers nothing and "b" fails against the second
            // "a"; then it covers the first "a" and the rest fits.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

// A mask ending in ".*" also takes names without an extension.
bool MatchesMask(std::string_view mask, std::string_view name) {
    if (WildcardMatch(mask, name)) return true;
    // "*.*" is cut to "*" here, which lets "README" through.
    return mask.ends_with(".*") && WildcardMatch(mask.substr(0, mask.size() - 2), name);
}

// The entries of a folder in name order, as the system lists them elsewhere.
std::vector<fs::directory_entry> SortedEntries(const std::string& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // A folder that cannot be read gives an empty list, and an error midway ends it with the
    // entries read so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        const std::string x = a.path().filename().string(), y = b.path().filename().string();
        const int c = CompareText(x, y);
        // Names that CompareText holds equal are ordered by their bytes, so the result does not
        // depend on the order the system lists them in.
        return c != 0 ? c < 0 : x < y;
    });
    return entries;
}

}  // namespace

void TFolderScanner::SetFolder(const std::string& folder) {
    // An empty folder stays empty, as adding a slash would turn it into the root.
    Folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

void TFolderScanner::Reset() {
    Count = 0;
    FirstFile.clear();
    FileList.Clear();
}

void TFolderScanner::Scan() {
    const std::size_t dot = Mask.rfind('.');
    // "data*.csv" gives ".csv". A mask without a dot gives the empty text, which then lets only
    // names without a dot pass.
    ScanFolder(Folder, dot == std::string::npos ? std::string() : Mask.substr(dot));
}

void TFolderScanner::ScanFolder(const std::string& folder, const std::string& maskExt) {
    const std::vector<fs::directory_entry> entries = SortedEntries(folder);
    for (const fs::directory_entry& entry : entries) {
        std::error_code ec;
        const std::string name = entry.path().filename().string();
        if (name.find("DS_Store") != std::string::npos || entry.is_directory(ec) || !MatchesMask(Mask, name))
            continue;
        // With "*.csv" the name "A.CSV" passes the mask but stops here, as ".CSV" is not ".csv".
        if (maskExt != ".*" && ExtensionOf(name) != maskExt) continue;
        ++Count;
        const std::string path = folder + name;
        FileList.Add(path);
        if (FirstFile.empty()) {
            const auto size = entry.file_size(ec);
            // A file whose size cannot be read stays in the list but does not become the first
            // file.
            if (!ec && (size != 0 || AllowEmptyFirstFile)) FirstFile = path;
        }
    }
    if (!Recursive) return;
    for (const fs::directory_entry& entry : entries) {
        std::error_code ec;
        // A linked folder may lead back up the tree.
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            ScanFolder(folder + entry.path().filename().string() + "/", maskExt);
    }
}

}  // namespace qm
