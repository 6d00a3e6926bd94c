/*
 * Folds a query's line breaks into a visible mark so that the text fits on one ini line, and
 * unfolds the mark on load. Saving and comparing both pass through NormalizeLineBreaks, so texts
 * that differ only in their style of line break are stored and judged alike.
 */
#include "formats/USourceQueryOptions.h"

#include "foundation/StrUtilsEx.h"
#include "foundation/UStringUtil.h"

namespace qm {

namespace {

const std::string LineBreakMark = "{<br>}";

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    return StrUtilsEx::FastStringReplace(text, from, to, StrUtilsEx::rfReplaceAll);
}

std::string Comparable(const std::string& sql) {
    // Trims after normalizing, so blank lines at either end of the query do not count as a change.
    return UStringUtil::Trim(TSourceQueryOptions::NormalizeLineBreaks(sql));
}

}  // namespace

std::string TSourceQueryOptions::NormalizeLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            out += c;
            continue;
        }
        out += "\r\n";
        // Steps over the LF of a CR LF pair, whose break is already written: CR LF LF gives two
        // breaks, not three.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

void TSourceQueryOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    // Lone CRs and LFs too, so that a query typed with LF keeps its lines.
    TMyIniFile(fileName).WriteString(section, "Sql",
                                     ReplaceAll(NormalizeLineBreaks(Sql), "\r\n", LineBreakMark));
}

void TSourceQueryOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    Sql = ReplaceAll(LoadIni(fileName).ReadString(section, "Sql", ""), LineBreakMark, "\r\n");
}

bool TSourceQueryOptions::SameAs(const TDataConvertModel& other) {
    return Comparable(Sql) == Comparable(SameClass<TSourceQueryOptions>(other).Sql);
}

}  // namespace qm
