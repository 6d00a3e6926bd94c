/*
 * Resets the workbook-level model to its defaults and manages its defined names. Names live in
 * slots that are marked deleted and later reused. Global names are looked up through a lazily
 * built map from folded text to slot position, while sheet-local names are found by scanning.
 * Changes made through the collection's methods only drop the map's validity, and the next global
 * lookup rebuilds it.
 */
#include "excel/model/XssDataWorkbook.h"

#include "foundation/UStringList.h"

namespace qm {

TXssBookView* TXssBookViews::Reset(bool addDefault) {
    TXssList::Clear();
    return addDefault ? Add() : nullptr;
}

// ---- defined names ----

const std::string_view TXssDefinedName::BuiltInNames[8] = {
    "_xlnm.Consolidate_Area", "_xlnm.Extract",      "_xlnm.Database",    "_xlnm.Criteria",
    "_xlnm.Print_Area",       "_xlnm.Print_Titles", "_xlnm.Sheet_Title", "_xlnm._FilterDatabase"};

void TXssDefinedName::Clear() {
    name.clear();
    comment.clear();
    customMenu.clear();
    description.clear();
    help.clear();
    statusBar.clear();
    localSheetId = -1;
    hidden = function = vbProcedure = xlm = false;
    functionGroupId = 0;
    shortcutKey.clear();
    publishToServer = workbookParameter = false;
    BuiltIn = bnNone;
    Content.clear();
    RefKind = 0;
    RefSheet = 0;
    RefArea = TXLSCellAreaRec{0, 0, 0, 0};
    PtgsData.clear();
    // clear() alone keeps the capacity, so a reused slot could hold on to the buffer of a long
    // former formula.
    PtgsData.shrink_to_fit();
    Deleted = false;
    RawBuiltIn = 0;
}

// The match is exact, case included. "_xlnm.Print_Area" gives BuiltIn 4 and an empty name, so
// later lookups by that text do not match the entry.
void TXssDefinedName::SetName(std::string_view text) {
    name = text;
    BuiltIn = bnNone;
    if (text.substr(0, BuiltInPrefix.size()) != BuiltInPrefix) return;
    // The order the texts are tried in; the first match wins.
    static constexpr std::uint8_t order[8] = {bnPrintArea, bnPrintTitles, bnCriteria,        bnFilterDatabase,
                                              bnExtract,   bnConsolidateArea, bnDatabase, bnSheetTitle};
    for (std::uint8_t kind : order) {
        if (text == BuiltInNames[kind]) {
            BuiltIn = kind;
            name.clear();
            return;
        }
    }
    // Another "_xlnm." name keeps its whole text, so it is written back as it came.
}

void TXssDefinedNames::Clear() {
    items_.clear();
    index_.clear();
    IndexValid = false;
}

// The first deleted slot is taken before the list grows, so a new name is not necessarily the last
// item.
TXssDefinedName* TXssDefinedNames::NewName() {
    for (auto& item : items_) {
        if (item->Deleted) {
            item->Clear();
            return item.get();
        }
    }
    items_.push_back(ClassFactory->Create<TXssDefinedName>(xckDefinedName));
    items_.back()->Clear();
    return items_.back().get();
}

TXssDefinedName* TXssDefinedNames::AddName(std::string_view name, int32_t localSheetId) {
    TXssDefinedName* entry = NewName();
    entry->Clear();
    entry->SetName(name);
    entry->localSheetId = localSheetId;
    IndexValid = false;
    return entry;
}

TXssDefinedName* TXssDefinedNames::AddBuiltIn(std::uint8_t kind, int32_t localSheetId) {
    TXssDefinedName* entry = NewName();
    entry->BuiltIn = kind;
    entry->localSheetId = localSheetId;
    // A reused slot may have been indexed under its former text.
    IndexValid = false;
    return entry;
}

// The slot stays in place, so the positions of the other names do not shift. An index out of range
// throws EListError before anything changes.
void TXssDefinedNames::MarkDeleted(int32_t index) {
    GetItems(index)->Deleted = true;
    IndexValid = false;
}

void TXssDefinedNames::Rename(int32_t index, std::string_view name) {
    GetItems(index)->SetName(name);
    IndexValid = false;
}

void TXssDefinedNames::BuildIndex() {
    if (IndexValid) return;
    index_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const TXssDefinedName& entry = *items_[i];
        if (entry.localSheetId != -1 || entry.Deleted) continue;
        // emplace ignores a key already present, so of two global names with the same folded text
        // at positions 2 and 5, lookups give 2.
        index_.emplace(FoldCase(entry.name), static_cast<int32_t>(i));
    }
    IndexValid = true;
}

int32_t TXssDefinedNames::FindLocal(std::string_view name, int32_t sheetIndex) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const TXssDefinedName& entry = *items_[i];
        if (entry.localSheetId == sheetIndex && !entry.Deleted && SameText(entry.name, name)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// A negative sheetIndex skips the local scan and searches global names only.
int32_t TXssDefinedNames::Find(std::string_view name, int32_t sheetIndex) {
    if (sheetIndex >= 0) {
        const int32_t r = FindLocal(name, sheetIndex);
        if (r >= 0) return r;
    }
    const std::string key = FoldCase(name);
    BuildIndex();
    auto it = index_.find(key);
    if (it != index_.end()) {
        const TXssDefinedName& entry = *items_[static_cast<std::size_t>(it->second)];
        // Only a hit is checked against its entry. A miss is taken from the map as it stands,
        // which is why direct edits to an entry need Changed() first.
        if (!entry.Deleted && entry.localSheetId == -1 && FoldCase(entry.name) == key) return it->second;
        // The entry was changed behind the index's back: index anew.
        IndexValid = false;
        BuildIndex();
        it = index_.find(key);
    }
    return it == index_.end() ? -1 : it->second;
}

// ---- the workbook ----

TXssDataWorkbook::TXssDataWorkbook(TXLSClassFactory* classFactory)
    : DefinedNames(classFactory->Create<TXssDefinedNames>(xckDefinedNames)), ClassFactory(classFactory) {
    // Needed although the members have initial values: it adds the one default book view.
    // DefinedNames must already exist, since Clear dereferences it.
    Clear();
}

TXssDataWorkbook::~TXssDataWorkbook() = default;

void TXssDataWorkbook::Clear() {
    UserName.clear();
    FileVersion.Clear();
    FileSharing.Clear();
    WorkbookPr.Clear();
    WorkbookProtection.Clear();
    BookViews.Reset(true);
    Sheets.Clear();
    FunctionGroups.Clear();
    // Empties the collection but keeps the object, so pointers to single names become invalid
    // while a pointer to the collection stays good.
    DefinedNames->Clear();
    CalcPr.Clear();
    CustomWorkbookViews.Clear();
    PivotCaches.Clear();
    SmartTagPr.Clear();
    SmartTagTypes.Clear();
    WebPublishing.Clear();
    FileRecoveryPrs.Clear();
    WebPublishObjects.Clear();
    ExtLst.Reset();
}

}  // namespace qm
