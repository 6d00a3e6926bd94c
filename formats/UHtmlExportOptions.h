#pragma once
#include <string>

#include "formats/UHtmlWriter.h"
#include "session/UFileExportOptions.h"

namespace qm {

// An unload into an HTML page: no settings of its own beyond the file and
// its encoding, so nothing is saved and any two are the same.
class THtmlExportOptions : public TFileExportOptions {
    QM_CLASS(THtmlExportOptions)
public:
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& other) override;
    void CopyFrom(const TFileExportOptions&) override {}
    void CreateWriter() override { Writer = std::make_unique<THtmlWriter>(); }
    void ConfigureWriter() override { Writer->SetExportOptions(TableStruct.get()); }
    std::string GetFileExtension() override { return "html"; }
};

}  // namespace qm
