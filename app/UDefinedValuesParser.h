#pragma once
#include <functional>
#include <optional>
#include <string>

#include "foundation/URegex.h"
#include "foundation/UStringList.h"

namespace qm {

// SQL*Plus-like defined values in the SQL window's text: "DEFINE name=value"
// collects values, "&&name" refers to them.
class TDefinedValuesParser {
public:
    // The lines are the caller's; the parser changes them in place.
    explicit TDefinedValuesParser(TStringList& lines);

    // Rebuilds the definitions from every DEFINE text of the lines.
    void CollectDefines();
    // Replaces the references to defined names; nothing without definitions.
    void SubstituteValues();

    // Asks the user for a value through OnInputQuery; the empty text when
    // cancelled or when nothing can ask.
    std::string AskValue(const std::string& name) const;
    // The input box: caption and prompt in, the text or nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt)>
        OnInputQuery;

    // name=value entries in order of collection; the first of a name wins.
    const TStringList& Definitions() const { return definitions_; }

private:
    TStringList& lines_;
    TStringList definitions_;
    TRegex definePattern_;
    TRegex referencePattern_;
};

}  // namespace qm
