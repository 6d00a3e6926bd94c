/*
 * Turns a folder and a mask into the item list of a source set, and moves processed files away
 * after a run. Loading the settings or calling Refresh runs the scanner, whose full paths are then
 * cut down to the relative names in Items. Items is filled in the order of Scanner->FileList, and
 * item lookups and child sources work on that list, so a new scan has to be followed by
 * BuildItems. Names are turned back into full paths before a lookup or before a child source gets
 * its file.
 */
#include "formats/UFolderChoiceOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>

#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "session/UFileSourceOptions.h"

namespace fs = std::filesystem;

namespace qm {

namespace {

std::string WithoutLeadingSlashes(std::string_view name) {
    const std::size_t first = name.find_first_not_of('/');
    return first == std::string_view::npos ? std::string() : std::string(name.substr(first));
}

// Moves a file without ever replacing one at the target; empty on success,
// else the reason.
std::string MoveWithoutReplacing(const std::string& from, const std::string& to) {
    // The system tests the target and renames in one step, so a file that turns up there in the
    // meantime is not overwritten, as it could be after a separate test.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Saved at once, as later calls may change errno.
    const int error = errno;
    std::error_code ec;
    if (error == EXDEV) {
        // Another file system: copy (refused when the target exists), then remove.
        if (!fs::copy_file(from, to, fs::copy_options::none, ec)) return ec.message();
        if (!fs::remove(from, ec)) {
            const std::string reason = ec ? ec.message() : "the file could not be removed";
            // Takes the copy back, so that a failed move does not leave the file in both places.
            fs::remove(to, ec);
            return reason;
        }
        return {};
    }
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the no-replace rename: a hard link never replaces.
        if (::link(from.c_str(), to.c_str()) != 0) return std::strerror(errno);
        if (::unlink(from.c_str()) != 0) {
            // Read before the unlink below, which may set errno anew.
            const std::string reason = std::strerror(errno);
            ::unlink(to.c_str());
            return reason;
        }
        return {};
    }
    return std::strerror(error);
}

}  // namespace

TFolderChoiceOptions::TFolderChoiceOptions() : Scanner(std::make_unique<TFolderScanner>()) {
    // Paths on this system differ by case.
    Scanner->FileList.CaseSensitive = true;
}

TFolderChoiceOptions::~TFolderChoiceOptions() = default;

void TFolderChoiceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DataFolder", DataFolder);
    ini.WriteBool(section, "Recursive", Recursive);
    ini.WriteString(section, "Filter", Filter);
    ini.WriteBool(section, "MoveFiles", MoveFiles);
    ini.WriteString(section, "MoveToFolder", MoveToFolder);
}

void TFolderChoiceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    DataFolder = ini.ReadString(section, "DataFolder", "");
    Recursive = ini.ReadBool(section, "Recursive", false);
    Filter = ini.ReadString(section, "Filter", "");
    MoveFiles = ini.ReadBool(section, "MoveFiles", false);
    MoveToFolder = ini.ReadString(section, "MoveToFolder", "");
    // Without a filter, an Ext of "csv" gives "*.csv", while "all" or no Ext gives "*.*".
    if (Filter.empty()) {
        const std::string ext = ini.ReadString(section, "Ext", "");
        Filter = !ext.empty() && ext != "all" ? "*." + ext : "*.*";
    }
    Refresh();
}

bool TFolderChoiceOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TFolderChoiceOptions>(other);
    return DataFolder == o.DataFolder && Filter == o.Filter && Recursive == o.Recursive;
}

void TFolderChoiceOptions::Refresh() {
    // BuildItems reads the scanner's list, so the scan has to come first.
    ScanFiles();
    BuildItems();
}

void TFolderChoiceOptions::ScanFiles() {
    // Scan adds to the count and the list it finds, so the last results have to go first.
    Scanner->Reset();
    Scanner->SetFolder(DataFolder);
    Scanner->SetMask(Filter);
    Scanner->SetRecursive(Recursive);
    Scanner->Scan();
}

void TFolderChoiceOptions::BuildItems() {
    Items.Clear();
    for (const std::string& file : Scanner->FileList) Items.Add(ToRelativeName(file));
}

bool TFolderChoiceOptions::HoldsDataFolder(const std::string& name) const {
    // An empty folder would be found in every name, so it is ruled out before the search.
    return !DataFolder.empty() && name.find(DataFolder) != std::string::npos;
}

std::string TFolderChoiceOptions::ToRelativeName(const std::string& name) {
    if (!HoldsDataFolder(name)) return name;
    // With the folder "/data/in", "/data/in/sub/a.csv" becomes "sub/a.csv".
    return WithoutLeadingSlashes(std::string_view(name).substr(name.find(DataFolder) + DataFolder.size()));
}

std::string TFolderChoiceOptions::ToFullName(const std::string& name) {
    if (HoldsDataFolder(name)) return name;
    // One slash joins the two parts: "/data/in" and "/data/in/" both turn "sub/a.csv" into
    // "/data/in/sub/a.csv".
    const std::string separator = !DataFolder.empty() && DataFolder.back() == '/' ? "" : "/";
    return DataFolder + separator + WithoutLeadingSlashes(name);
}

void TFolderChoiceOptions::ConfigureChildOptions(TSourceOptions& child, std::size_t index) {
    auto* file = TRttiUtil::CastTo<TSourceOptions, TFileSourceOptions>(&child);
    file->AddFileNameColumn = AddFileNameColumn;
    file->FileNameWithoutExt = FileNameWithoutExt;
    file->SetSourceName(ToFullName(Scanner->FileList[index]));
}

std::ptrdiff_t TFolderChoiceOptions::IndexOfItem(const std::string& name) {
    // The scanner lists full paths, so a relative name is completed before the search and a full
    // one passes as it is.
    return Scanner->FileList.IndexOf(ToFullName(name));
}

std::string TFolderChoiceOptions::ItemToDestName(const std::string& item) {
    return UFileUtil::RemoveFileExt(WithoutLeadingSlashes(ToRelativeName(item)));
}

void TFolderChoiceOptions::MoveProcessedFiles(const TStringList& files) {
    if (!MoveFiles) return;
    TLogger& log = TLog::Global();
    for (const std::string& path : files) {
        // Only the last part of the path is kept, so files from subfolders land side by side:
        // "/in/a/x.csv" and "/in/b/x.csv" both aim at "x.csv", and the second stays where it is
        // with a warning.
        const std::string target = (fs::path(MoveToFolder) / fs::path(path).filename()).string();
        log.Debug("Move file " + path + " to " + target);
        const std::string error = MoveWithoutReplacing(path, target);
        if (!error.empty()) log.Warn("Can not move file " + path + " to " + target + ": " + error);
    }
}

}  // namespace qm
