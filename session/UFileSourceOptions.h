#pragma once
#include <memory>
#include <string>

#include "foundation/URunHolder.h"
#include "session/USourceOptions.h"

namespace qm {

// Every source that reads one file: the file, or the URL it is fetched from,
// and whether the reader adds a last column with the file's name.
class TFileSourceOptions : public TSourceOptions {
    QM_CLASS(TFileSourceOptions)
public:
    // The inherited keys, then "SourceFile" and "SourceUrl".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // Older sessions name the file "DataFile". A URL source is fetched again
    // on every load without a window, and in the wizard only when the file is
    // missing.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    // What the wizard's page opened of the source file (its document, its line count), handed to
    // the model's reader so that the page and the item's preparation open the file once; none:
    // the run's holder, if any.
    std::shared_ptr<TRunHolder> Sources;
    // Copies the file-name column flags into the reader, which must be a TFileReader.
    void ConfigDataReader() override;
    void ValidateColumns() override {}
    // All columns, with types from the sample rows.
    void PrepareTableStruct() override;
    // The URL when there is one, else the file.
    std::string GetSourceDescription() override;
    // The file's name without its folder.
    std::string GetSourceShortName() override;
    void SetSourceName(const std::string& name) override { SetSourceFile(name); }
    // "url" (any case) sets SourceUrl; other names are ignored.
    void SetProperty(const std::string& name, const std::string& value) override;
    // "url" and "datafile" (any case); empty for other names.
    std::string GetProperty(const std::string& name) override;
    virtual std::string GetSourceFile() { return SourceFile; }
    // Also names the item after the file, without folder and extension.
    virtual void SetSourceFile(const std::string& fileName);

    // Fetches SourceUrl into SourceFile; raises "Download exception: " and
    // the downloader's message.
    void DownloadSource();

    std::string SourceFile;
    std::string SourceUrl;
    bool AddFileNameColumn = false;
    bool FileNameWithoutExt = false;
};

}  // namespace qm
