/*
 * Stores a single-file source in an ini section and restores it, fetching the file first when it
 * comes from a URL. Loading sets SourceFile before SourceUrl is used, because SourceFile is also
 * the path the download writes to. The column and reader setup then uses what was loaded, while
 * comparison and description prefer the URL to the local path.
 */
#include "session/UFileSourceOptions.h"

#include <filesystem>

#include "foundation/Exception.h"
#include "foundation/UCancel.h"
#include "foundation/UApp.h"
#include "foundation/web/UFileDownloader.h"
#include "foundation/UFileReader.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/UMockProgressMonitor.h"
#include "foundation/UUtf8.h"

namespace qm {

void TFileSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TSourceOptions::SaveToFile(fileName, section);
    TMyIniFile ini(fileName);
    ini.WriteString(section, "SourceFile", SourceFile);
    ini.WriteString(section, "SourceUrl", SourceUrl);
}

void TFileSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TSourceOptions::LoadFromFile(fileName, section);
    const TMyIniFile ini = LoadIni(fileName);
    // Goes through the setter so that ItemName and ItemTitle follow the file; assigning SourceFile
    // directly would leave them unchanged.
    SetSourceFile(ini.ReadString(section, "SourceFile", ""));
    if (GetSourceFile().empty()) SetSourceFile(ini.ReadString(section, "DataFile", ""));
    SourceUrl = ini.ReadString(section, "SourceUrl", "");
    std::error_code ec;
    // The error_code overload does not throw: a path that cannot be checked counts as missing and
    // is downloaded.
    if (!SourceUrl.empty() && (!TApp::IsGUIMode() || !std::filesystem::exists(SourceFile, ec)))
        DownloadSource();
}

bool TFileSourceOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TFileSourceOptions>(other);
    if (SetType == SetType1To1) {
        // With a URL, the local path is ignored, so two items fetching the same URL into different
        // files still pass this check.
        if (SourceUrl.empty() ? SourceFile != o.SourceFile : SourceUrl != o.SourceUrl) return false;
    }
    return TSourceOptions::SameAs(other);
}

void TFileSourceOptions::ConfigDataReader() {
    auto* reader = TRttiUtil::CastTo<TDataReader, TFileReader>(&Reader());
    reader->AddFileNameColumn = AddFileNameColumn;
    reader->FileNameWithoutExt = FileNameWithoutExt;
    reader->Holder = Sources;
}

void TFileSourceOptions::PrepareTableStruct() {
    // Must come first, since the field names below are taken from the selection.
    SelectAllColumns();
    TableStruct->SetFieldNames(GetSelectedColumnNames());
    TableStruct->ReadSourceSampleForFieldTypes(SampleRows);
}

std::string TFileSourceOptions::GetSourceDescription() {
    return SourceUrl.empty() ? SourceFile : SourceUrl;
}

std::string TFileSourceOptions::GetSourceShortName() {
    return std::filesystem::path(GetSourceFile()).filename().string();
}

void TFileSourceOptions::SetProperty(const std::string& name, const std::string& value) {
    if (UUtf8::AsciiLower(name) == "url") SourceUrl = value;
}

std::string TFileSourceOptions::GetProperty(const std::string& name) {
    const std::string key = UUtf8::AsciiLower(name);
    if (key == "url") return SourceUrl;
    if (key == "datafile") return SourceFile;
    return {};
}

void TFileSourceOptions::SetSourceFile(const std::string& fileName) {
    SourceFile = fileName;
    // For "/data/sales.csv" both the name and the title become "sales".
    ItemName = UFileUtil::ExtractFileNameWithoutExt(fileName);
    ItemTitle = ItemName;
}

void TFileSourceOptions::DownloadSource() {
    TLogger& log = TLog::GetLogger("cmdline");
    log.Info("Start download");
    log.Info("From " + SourceUrl);
    log.Info("To " + SourceFile);
    std::string error;
    bool failed = false;
    {
        TMockProgressMonitor monitor;
        TFileDownloader downloader;
        downloader.SetProgressMonitor(&monitor);
        try {
            downloader.Download(SourceUrl, SourceFile);
        } catch (const Exception& e) {
            error = e.Message();
            failed = true;
        }
    }
    log.Info("End download");
    // Raised outside the block above, so the downloader and its monitor are already destroyed and
    // "End download" is logged for a failed download too.
    if (failed) throw Exception("Download exception: " + error);
    // A stopped download put nothing in place: the item stops here.
    UCancel::Check();
}

}  // namespace qm
