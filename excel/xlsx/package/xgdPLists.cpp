/*
 * Supplies the text conversions for the typed value lists and the whole of the string list. The
 * numeric, boolean and date lists only convert single items; the template base stores them and
 * calls FromText for an item set or added as text, and TryFromText for each piece of a delimited
 * text. The string list keeps its items in a TStringList instead and copies Delimiter into it
 * before that list joins or parses.
 */
#include "excel/xlsx/package/xgdPLists.h"

#include "excel/xlsx/package/xgdPUtils.h"
#include "excel/xlsx/package/xgdPXML.h"
#include "excel/base/XLSClasses.h"
#include "foundation/Exception.h"
#include "foundation/UMathUtil.h"

namespace qm {

void TBaseXgdList::WriteAsElements(TXgdWriteXML& writer, std::string_view tag) const {
    // Goes through GetAsString, so each item is written in its ToText form, not its ToDelimited
    // form.
    for (int32_t i = 0; i < GetCount(); ++i) writer.WriteTextTag(tag, GetAsString(i));
}

void TBaseXgdList::CheckIndex(int32_t index) const {
    if (index < 0 || index >= GetCount()) throw EListError(index);
}

bool TBooleanXgdList::FromText(std::string_view text) const {
    return xgdPUtils::XmlStrToBool(text);
}

bool TBooleanXgdList::TryFromText(std::string_view text, bool& value) const {
    return xgdPUtils::TryXmlStrToBool(text, value);
}

double TExtendedXgdList::FromText(std::string_view text) const {
    return xgdPUtils::XmlStrToFloat(text);
}

// A false result makes SetDelimitedText skip the item and call OnError if one is set.
bool TExtendedXgdList::TryFromText(std::string_view text, double& value) const {
    return xgdPUtils::TryXmlStrToFloat(text, value);
}

std::string TExtendedXgdList::ToText(double value) const {
    return xgdPUtils::XmlFloatToStr(value);
}

int32_t TLongwordXgdList::FromText(std::string_view text) const {
    return UMathUtil::StrToInt(text);
}

bool TLongwordXgdList::TryFromText(std::string_view text, int32_t& value) const {
    return xgdPUtils::TryXmlStrToLongword(text, value);
}

void TTDateTimeXgdList::SetDelimitedText(std::string_view text) {
    Clear();
    TDateTime value = 0;
    if (!text.empty()) xgdPUtils::TryXmlStrToDateTime(text, value);
}

TDateTime TTDateTimeXgdList::FromText(std::string_view text) const {
    return xgdPUtils::XmlStrToDateTime(text);
}

bool TTDateTimeXgdList::TryFromText(std::string_view text, TDateTime& value) const {
    return xgdPUtils::TryXmlStrToDateTime(text, value);
}

std::string TTDateTimeXgdList::ToText(TDateTime value) const {
    return xgdPUtils::XmlDateTimeToStr(value);
}

// In a delimited text a date is written as its plain number, while ToText gives the XML date form.
std::string TTDateTimeXgdList::ToDelimited(TDateTime value) const {
    return xgdPUtils::XmlFloatToStr(value);
}

TStringXgdList::TStringXgdList() {
    // Makes the delimiter alone separate items when the list parses quoted text.
    list_.StrictDelimiter = true;
    list_.Delimiter = Delimiter;
    list_.QuoteChar = '"';
    list_.LineBreak = "\r\n";
}

int32_t TStringXgdList::Add(std::string_view text) {
    return static_cast<int32_t>(list_.Add(std::string(text)));
}

int32_t TStringXgdList::AddNameValue(std::string_view name, std::string_view value) {
    // Name "a" and value "1" give a="1" and a closing blank, which keeps attributes apart when
    // items are joined.
    return Add(std::string(name) + "=\"" + std::string(value) + "\" ");
}

const std::string& TStringXgdList::GetItems(int32_t index) const {
    CheckIndex(index);
    return list_[static_cast<std::size_t>(index)];
}

void TStringXgdList::SetAsString(int32_t index, std::string_view text) {
    CheckIndex(index);
    list_.Put(static_cast<std::size_t>(index), std::string(text));
}

std::string TStringXgdList::GetDelimitedText() const {
    // Delimiter is a public field and may have changed since the last call, so it is copied again
    // before joining.
    list_.Delimiter = Delimiter;
    return list_.DelimitedText();
}

void TStringXgdList::SetDelimitedText(std::string_view text) {
    list_.Delimiter = Delimiter;
    // Only quoted text needs the list's own parser, since a delimiter inside quotes does not
    // split.
    if (text.find('"') != std::string_view::npos) {
        list_.SetDelimitedText(text);
        return;
    }
    // Without quotes the items are the pieces between delimiters; the list keeps its capacity,
    // so a sheet's row spans cost no allocation per row.
    list_.Clear();
    // The loop below would add one empty item for an empty text.
    if (text.empty()) return;
    // Each delimiter ends an item, so "1:3 5:7" gives two items, and two blanks in a row give an
    // empty one between them. The piece after the last delimiter is added too, even when empty.
    for (std::size_t p = 0;;) {
        const std::size_t q = text.find(Delimiter, p);
        list_.Add(std::string(text.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p)));
        if (q == std::string_view::npos) break;
        p = q + 1;
    }
}

void TStringXgdList::SetDelimiter(char delimiter) {
    // Both copies are set, so the inner list agrees with the field at once.
    Delimiter = delimiter;
    list_.Delimiter = delimiter;
}

}  // namespace qm
