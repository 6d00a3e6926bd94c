/*
 * Adds and takes back uses of cell formats and the parts they point at, and removes from the style
 * sheet what has none left. A released cell format stays in its list until Purge runs, whereas a
 * font run's font can go at once. Counts alone do not decide: default items stay, and so does a
 * part that a format still points at. Uses and releases have to be paired, because the counts are
 * plain additions with no floor here.
 */
#include "excel/model/XssXFEditor.h"

#include <unordered_set>

namespace qm {

TXssXF* TXssXFEditor::UseDefaultXF() {
    TXssXF* xf = styleSheet_.XFs.GetDefaultXF();
    UseXFObject(xf);
    return xf;
}

// Mirrors UseXFObject: the parts and the format each lose one use. Nothing is deleted, so the
// pointer and its index hold until Purge.
void TXssXFEditor::ReleaseXF(TXssXF* xf) {
    if (!xf) return;
    CountParts(*xf, -1);
    xf->DecUsageCount();
}

TXssFont* TXssXFEditor::UseFont(const TXssFont& font) {
    TXssFont* found = styleSheet_.Fonts.Find(font);
    if (!found) throw Exception("Can not find font");
    found->IncUsageCount();
    return found;
}

void TXssXFEditor::UseFontRuns(const TXssFontRun* runs, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (runs[i].Font) runs[i].Font->IncUsageCount();
    }
}

void TXssXFEditor::ReleaseFontRunList(const TXssFontRun* runs, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        TXssFont* font = runs[i].Font;
        if (!font) continue;
        font->DecUsageCount();
        // Delete takes an index into this sheet's Fonts, so a font owned by another list must not
        // get that far. The scan over the formats comes last, being the costly test.
        if (font->UsageCount == 0 && !font->DefaultItem && font->Owner == &styleSheet_.Fonts &&
            !PartInUse(font)) {
            styleSheet_.Fonts.Delete(font->Index);
        }
    }
}

void TXssXFEditor::MarkAllDefault(TXLSStyleObjectList& list) {
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (TXLSStyleObject* item = list.GetItems(i)) item->DefaultItem = true;
    }
}

void TXssXFEditor::KeepAllStyles() {
    MarkAllDefault(styleSheet_.NumFmts);
    MarkAllDefault(styleSheet_.Fonts);
    MarkAllDefault(styleSheet_.Fills);
    MarkAllDefault(styleSheet_.Borders);
}

bool TXssXFEditor::PartInUse(const TXLSStyleObject* part) const {
    for (const TXssXFs* list : {&styleSheet_.XFs, &styleSheet_.StyleXFs}) {
        for (int32_t i = 0; i < list->Count(); ++i) {
            const TXssXF* xf = list->GetItems(i);
            if (xf && (xf->GetFont() == part || xf->GetFill() == part || xf->GetBorder() == part)) return true;
        }
    }
    return false;
}

void TXssXFEditor::CollectUnused(TXLSStyleObjectList& list) {
    // Parts that a remaining format points at stay, whatever their counts say:
    // cell-style formats take no uses.
    std::unordered_set<const TXLSStyleObject*> pointedAt;
    for (const TXssXFs* xfs : {&styleSheet_.XFs, &styleSheet_.StyleXFs}) {
        for (int32_t i = 0; i < xfs->Count(); ++i) {
            if (const TXssXF* xf = xfs->GetItems(i)) {
                pointedAt.insert(xf->GetFont());
                pointedAt.insert(xf->GetFill());
                pointedAt.insert(xf->GetBorder());
            }
        }
    }
    // The last item is never examined.
    for (int32_t i = 0; i < list.Count() - 1;) {
        // After a delete the index stays, because the next item moves into the freed place.
        TXLSStyleObject* item = list.GetItems(i);
        if (!item || item->DefaultItem || item->UsageCount > 0 || pointedAt.count(item)) {
            ++i;
        } else {
            list.Delete(i);
        }
    }
}

void TXssXFEditor::Purge() {
    // With the counter at 0, calls 1 to 24 return here and the 25th collects.
    if (++PurgeCounter < 25) return;
    PurgeCounter = 0;
    // Formats first, so that parts only they pointed at can go with them.
    TXssXFs& xfs = styleSheet_.XFs;
    auto unused = [](const TXssXF* xf) { return xf && !xf->DefaultItem && xf->UsageCount <= 0; };
    while (xfs.Count() > 0 && unused(xfs.GetItems(xfs.Count() - 1))) xfs.Delete(xfs.Count() - 1);
    // A format inside the list gives up its slot instead of being deleted, since UseXF addresses
    // formats by index and a deletion would shift those behind it.
    for (int32_t i = 0; i < xfs.Count(); ++i) {
        if (unused(xfs.GetItems(i))) xfs.ReleaseSlot(xfs.GetItems(i));
    }
    CollectUnused(styleSheet_.Fonts);
    CollectUnused(styleSheet_.Fills);
    CollectUnused(styleSheet_.Borders);
}

}  // namespace qm
