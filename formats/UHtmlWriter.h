#pragma once
#include <string>
#include <string_view>

#include "database/UFlatFileWriter.h"

namespace qm {

// Writes rows as one HTML page: a fixed style block, then a table whose first
// row holds the column names and one row per data row, every cell a "<td>".
// Names and values are escaped (& < > "), so they show as they are. Lines
// end with CR LF, the last ("</html>") without.
class THtmlWriter : public TFlatFileWriter {
    QM_CLASS(THtmlWriter)
public:
    // Opens the file; writes the page's head and the header row.
    void BeforeWork() override;
    // The closing lines; closes the file.
    void AfterWork() override;
    void BeginRow() override { Line = "<tr>\r\n"; }
    // Column positions beyond the output names raise the list's index error.
    void SetValue(int column, std::string_view value) override;
    void Write() override;

    // The text with & < > " as entities.
    static void EscapeText(std::string& out, std::string_view text);

private:
    void AppendCell(std::string& out, std::string_view text) const;
};

}  // namespace qm
