#pragma once
#include <string>

class QComboBox;

namespace qm {

class TFileNameEdit;

// The text pages' file types: "Txt", "Csv" or "Tsv" set the file edit's
// extension and filter (with "All files" when asked), and Csv and Tsv the
// delimiter; other types change nothing.
void SetTextFileType(const std::string& type, QComboBox* delimiter, TFileNameEdit* file, bool allFiles);

}  // namespace qm
