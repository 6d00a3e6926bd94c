/*
 * Holds the destination items as parallel lists: ItemNames gives the order, and formats, NULLIF
 * texts and number flags are looked up by name. Items enter through AddMappedItem or AddItem,
 * which differ only in when the format is kept, and JoinItems turns them into session text. The
 * writer is reached through DataWriter, which may point to one owned here or by a derived class.
 */
#include "session/UDestOptions.h"

#include "foundation/Exception.h"

namespace qm {

TDestOptions::~TDestOptions() {
    // The derived part is already destroyed at this point, so only this class's version can run; a
    // derived class has to free its writers in its own destructor.
    TDestOptions::FreeDataWriters();
}

bool TDestOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TDestOptions>(other);
    return ItemNames.Text() == o.ItemNames.Text() && ItemFormats.Text() == o.ItemFormats.Text() &&
           ItemNullIfs.Text() == o.ItemNullIfs.Text();
}

void TDestOptions::FreeDataWriters() {
    // The plain pointer is cleared first so that it never refers to a freed writer.
    DataWriter = nullptr;
    ownedWriter_.reset();
}

void TDestOptions::SetOwnedDataWriter(std::unique_ptr<TDataWriter> writer) {
    // The assignment frees the writer owned before, so DataWriter is set again right after it.
    ownedWriter_ = std::move(writer);
    DataWriter = ownedWriter_.get();
}

void TDestOptions::ClearItems() {
    ItemNames.Clear();
    ItemFormats.Clear();
    ItemNullIfs.Clear();
    NumberItems.Clear();
}

void TDestOptions::Add(const TDestItemInfo& info, bool keepFormat) {
    ItemNames.Add(info.Name);
    if (keepFormat) ItemFormats.SetValue(info.Name, info.Format);
    if (!info.NullIf.empty()) ItemNullIfs.SetValue(info.Name, info.NullIf);
    if (info.IsNumber) NumberItems.Add(info.Name);
}

void TDestOptions::AddMappedItem(const TDestItemInfo& info) {
    Add(info, !info.Name.empty() && DateFormatMatcher && DateFormatMatcher->AppliesTo(info.Name));
}

void TDestOptions::AddItem(const TDestItemInfo& info) {
    Add(info, !info.Format.empty());
}

std::string TDestOptions::GetItemFormat(std::size_t index) const {
    // The lookup goes by name, so two items with the same name get the same format.
    return ItemFormats.Values(ItemNames[index]);
}

std::string TDestOptions::GetItemNullIf(std::size_t index) const {
    return ItemNullIfs.Values(ItemNames[index]);
}

bool TDestOptions::IsNumberItem(std::size_t index) const {
    return NumberItems.Contains(ItemNames[index]);
}

std::string TDestOptions::JoinItems(const std::function<std::string(std::size_t)>& secondPart) const {
    std::string text;
    for (std::size_t i = 0; i < ItemNames.Count(); ++i) {
        const std::string& name = ItemNames[i];
        const std::string format = GetItemFormat(i);
        const std::string nullIf = GetItemNullIf(i);
        // The texts of secondPart are not checked here, so the callback must return none that
        // holds either separator.
        for (const std::string* part : {&name, &format, &nullIf})
            if (part->find_first_of("#|") != std::string::npos)
                throw Exception("Can not save column \"" + name +
                                "\": its name, format and NULLIF text must not contain \"#\" or \"|\".");
        if (i > 0) text += '|';
        // An item "id" with an empty second part, no format and the NULLIF text "-" gives
        // "id###-".
        text += name + '#' + secondPart(i) + '#' + format + '#' + nullIf;
    }
    return text;
}

void TDestOptions::PrepareConvert() {
    Refresh();
    PrepareDataWriter();
}

}  // namespace qm
