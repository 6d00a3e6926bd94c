#pragma once
#include <string>

#include "foundation/UDataConvertModel.h"

namespace qm {

// The file half of a file destination: the output file and its encoding.
class TDestFileOptions : public TDataConvertModel {
    QM_CLASS(TDestFileOptions)
public:
    // "DestFile", "Encoding".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // Older sessions keep "DataFile", and "UseUnicode" for the encoding
    // (true: "Unicode", else "ANSI").
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;

    // The encoding a session file names: "Encoding", else from the older
    // "UseUnicode" flag.
    static std::string ReadEncoding(const TMyIniFile& ini, const std::string& section);

    std::string DestFile;
    std::string Encoding;
};

}  // namespace qm
