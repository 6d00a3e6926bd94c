#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

namespace qm {

class TCodeEdit;

// Shows a produced file, coloured by its extension. Only the first 64 MiB
// are read, so a huge export cannot exhaust the memory; the caption then
// says so.
class TFileViewerForm : public QDialog {
    Q_OBJECT
public:
    static constexpr std::int64_t MaxBytes = 64 * 1024 * 1024;

    explicit TFileViewerForm(QWidget* parent = nullptr);

    // Loads the file into a new form and shows it modally.
    static void ShowFile(const std::string& fileName);
    // The file (at most maxBytes of it) into the editor, with its lexer and caption.
    void LoadFile(const std::string& fileName, std::int64_t maxBytes = MaxBytes);
    // "XML", "JavaScript", "SQL", "Properties", "Batch" or empty, by the extension.
    static QString LexerFor(const std::string& fileName);

    TCodeEdit* edtFileContent;
};

}  // namespace qm
