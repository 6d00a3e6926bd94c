/*
 * Turns the DEFINE texts in the caller's lines into name=value entries and puts the values where
 * the lines refer to them. CollectDefines has to run first: it fills the definitions in which
 * SubstituteValues looks names up, and without them the lines stay as they are. AskValue touches
 * neither the lines nor the definitions; it only passes a question to the installed callback.
 */
#include "app/UDefinedValuesParser.h"

#include <vector>

#include "foundation/UParameterUtil.h"
#include "foundation/UStringUtil.h"

namespace qm {

namespace {

// Every occurrence of `from` replaced, in one left-to-right pass.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos)).append(to);
        // Going on behind the match keeps `to` from being searched itself; `from` must not be
        // empty, or the position would never advance.
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace

TDefinedValuesParser::TDefinedValuesParser(TStringList& lines)
    : lines_(lines), definePattern_("DEFINE.*"), referencePattern_("&&([\\d|\\w]+)") {}

void TDefinedValuesParser::CollectDefines() {
    definitions_.Clear();
    TRegexMatch match;
    for (const std::string& line : lines_) {
        if (!definePattern_.Match(line, match)) continue;
        // Blanks around "=" go only in the collected copy; the line stays.
        std::string text = ReplaceAll(match.Group(0), " =", "=");
        text = ReplaceAll(text, "= ", "=");
        std::string token;
        // The token starting with DEFINE is read only to get past it; the loop overwrites it
        // before anything is added.
        std::size_t pos = UParameterUtil::GetParamStr(text, 0, token);
        for (;;) {
            pos = UParameterUtil::GetParamStr(text, pos, token);
            if (token.empty()) break;
            definitions_.Add(token);
        }
    }
}

void TDefinedValuesParser::SubstituteValues() {
    if (definitions_.Empty()) return;
    // The references are those of the text before any replacement.
    const std::string original = lines_.Text();
    std::vector<std::string> names;
    TRegexMatch match;
    for (std::size_t offset = 0; offset < original.size();) {
        const std::string_view rest = std::string_view(original).substr(offset);
        if (!referencePattern_.Match(rest, match)) break;
        names.emplace_back(match.Group(1));
        // Start(0) counts from the offset: in "a &&x b" the match starts at 2 and is 3 long, so
        // the search goes on at 5.
        offset += match.Start(0) + match.Group(0).size();
    }
    for (const std::string& name : names) {
        const std::ptrdiff_t index = definitions_.IndexOfName(name);
        // A name without a definition keeps its reference in the text.
        if (index < 0) continue;
        const std::string value = definitions_.ValueFromIndex(static_cast<std::size_t>(index));
        lines_.SetText(ReplaceAll(lines_.Text(), "&&" + name, value));
    }
}

std::string TDefinedValuesParser::AskValue(const std::string& name) const {
    if (!OnInputQuery) return std::string();
    return OnInputQuery("Set Value", "Enter value for \"" + name + "\"").value_or(std::string());
}

}  // namespace qm
