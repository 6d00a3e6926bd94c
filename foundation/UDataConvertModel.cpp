/*
 * Shared behaviour of the option models: a class line for descriptions and the INI reader opened
 * on an absolute path.
 */
#include "foundation/UDataConvertModel.h"

#include <filesystem>

namespace qm {

std::string TDataConvertModel::Describe() {
    return std::string("DataConvertModel class ") + ClassName();
}

TMyIniFile TDataConvertModel::LoadIni(const std::string& fileName) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(fileName, ec);
    // A failed path lookup does not throw here; the name is then used as given.
    return TMyIniFile(ec ? fileName : full.string());
}

}  // namespace qm
