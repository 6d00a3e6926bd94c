/*
 * Pulls the service names out of a tnsnames.ora text without parsing the entries themselves.
 * GetOCIAliases finds and reads the file and passes its text to ParseAliases. That drops comment
 * lines, cuts the rest into tokens and follows the parenthesis depth, so that only what stands
 * before an "=" outside all parentheses becomes a name.
 */
#include "database/UGetOCIAliases.h"

#include <cctype>

#include "database/UOraUtil.h"
#include "foundation/Exception.h"
#include "foundation/UFileUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm::UGetOCIAliases {

namespace {

enum class TTokenKind { Word, Symbol };

struct TToken {
    TTokenKind Kind;
    std::string Text;
};

// Bytes from 0x80 up count as word characters, which keeps multi-byte UTF-8 names in one token.
// The parameter is unsigned because isalnum is undefined for negative values.
bool IsWordStart(unsigned char c) {
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// Words (identifiers and numbers) and single symbols; blanks and line breaks separate them.
std::vector<TToken> Tokenize(std::string_view text) {
    std::vector<TToken> tokens;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        if (std::isspace(c)) {
            ++i;
        } else if (IsWordStart(c)) {
            const std::size_t start = i;
            while (i < text.size() && IsWordStart(static_cast<unsigned char>(text[i]))) ++i;
            tokens.push_back({TTokenKind::Word, std::string(text.substr(start, i - start))});
        } else {
            tokens.push_back({TTokenKind::Symbol, std::string(1, char(c))});
            ++i;
        }
    }
    return tokens;
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view fileName) {
    return UOraUtil::JoinPath(folder, fileName);
}

void ParseAliases(std::string_view text, TStringList& list) {
    // Comment lines go first: a "#" inside an entry is not a comment.
    TStringList lines;
    lines.SetText(text);
    std::string kept;
    for (const std::string& line : lines)
        if (!UStringUtil::Trim(line).starts_with('#')) kept += line + "\n";

    list.Clear();
    int depth = 0;
    std::string name;
    bool afterDot = false;
    for (const TToken& token : Tokenize(kept)) {
        const bool isSymbol = token.Kind == TTokenKind::Symbol;
        // While depth is above 0 nothing is collected, so the "=" of "(HOST = db1)" adds no name.
        if (isSymbol && token.Text == "(") {
            ++depth;
        } else if (isSymbol && token.Text == ")") {
            --depth;
        } else if (depth == 0 && isSymbol && token.Text == "=") {
            list.Add(name);
            name.clear();
        } else if (depth == 0 && (!isSymbol || token.Text == "-")) {
            // The tokenizer splits "my-db" into three tokens, and this branch joins them again. A
            // word after a dot gets its dot back unless it is WORLD: "hr.acme" stays whole,
            // "SALES.world" becomes "SALES".
            if (!afterDot)
                name += token.Text;
            else if (UUtf8::AsciiUpper(token.Text) != "WORLD")
                name += "." + token.Text;
        }
        // Holds for the next token only. Blanks make no tokens, so "SALES . WORLD" is read like
        // "SALES.WORLD".
        afterDot = depth == 0 && isSymbol && token.Text == ".";
    }
}

void GetOCIAliases(TStringList& list) {
    const std::string file = UOraUtil::GetTnsNamesFile();
    // With a home but no file the code goes on with an empty text, and ParseAliases then clears
    // the list.
    if (file.empty() && UOraUtil::GetOracleHome().empty()) return;
    std::string text;
    try {
        if (!file.empty()) text = UFileUtil::ReadTextFile(file);
    } catch (const Exception&) {
        // ParseAliases has not run yet, so a failed read leaves the list's earlier contents.
        return;
    }
    ParseAliases(text, list);
}

}  // namespace qm::UGetOCIAliases
