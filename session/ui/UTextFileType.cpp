/*
 * Looks the type up in a small table and applies the matching row to the file edit and, where the
 * row names one, to the delimiter box.
 */
#include "session/ui/UTextFileType.h"

#include <QComboBox>

#include "platform/ui/UFileNameEdit.h"

namespace qm {

void SetTextFileType(const std::string& type, QComboBox* delimiter, TFileNameEdit* file, bool allFiles) {
    struct TKind {
        const char* Type;
        const char* Delimiter;  // null: unchanged
        const char* Ext;
        const char* Filter;
    };
    static const TKind kinds[] = {
        {"Txt", nullptr, "txt", "Text file (*.txt)|*.txt"},
        {"Csv", ",", "csv", "CSV file (*.csv)|*.csv"},
        {"Tsv", "TAB", "tsv", "TSV file (*.tsv)|*.tsv"},
    };
    for (const TKind& kind : kinds) {
        if (type != kind.Type) continue;
        if (kind.Delimiter) delimiter->setCurrentText(QString::fromLatin1(kind.Delimiter));
        file->setDefaultExt(QString::fromLatin1(kind.Ext));
        // Descriptions and patterns alternate between bars: "Csv" with allFiles gives "CSV file
        // (*.csv)|*.csv|All files (*.*)|*.*".
        QString filter = QString::fromLatin1(kind.Filter);
        if (allFiles) filter += QStringLiteral("|All files (*.*)|*.*");
        file->setFilter(filter);
    }
}

}  // namespace qm
