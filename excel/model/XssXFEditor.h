#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "excel/model/XssDataStyleSheet.h"

// Keeps the use counts of a style sheet and collects what nothing uses.
namespace qm {

// One font run of a rich text: from character Position (UTF-16 units) on.
struct TXssFontRun {
    int32_t Position = 0;
    TXssFont* Font = nullptr;
};
using TXssFontRuns = std::vector<TXssFontRun>;

class TXssXFEditor {
public:
    explicit TXssXFEditor(TXssDataStyleSheet& styleSheet) : styleSheet_(styleSheet) {}

    // A use of a cell format counts on the format and on its number format,
    // font, fill and border. An empty slot counts nothing.
    void UseXF(int32_t index) { UseXFObject(styleSheet_.XFs.GetItems(index)); }
    void UseXFObject(TXssXF* xf) {
        if (!xf) return;
        xf->IncUsageCount();
        CountParts(*xf, 1);
    }
    TXssXF* UseDefaultXF();
    void ReleaseXF(TXssXF* xf);

    // The stored font equal to the given one, with one use more; raises
    // "Can not find font" when none is.
    TXssFont* UseFont(const TXssFont& font);
    void UseFontRuns(const TXssFontRun* runs, int32_t count);
    void UseFontRuns(const TXssFontRuns& runs) { UseFontRuns(runs.data(), static_cast<int32_t>(runs.size())); }
    // One use less per run; a font left without use is deleted unless it is a
    // default item or a cell format still points at it.
    void ReleaseFontRunList(const TXssFontRun* runs, int32_t count);
    void ReleaseFontRuns(const TXssFontRuns& runs) {
        ReleaseFontRunList(runs.data(), static_cast<int32_t>(runs.size()));
    }

    // Marks every number format, font, fill and border as never collected.
    void KeepAllStyles();
    // Collects on every 25th call (Compact forces it).
    void Purge();

    int32_t PurgeCounter = 0;

private:
    static void CountParts(TXssXF& xf, int32_t delta) {
        if (TXLSStyleObject* p = xf.GetNumFmt()) p->UsageCount += delta;
        if (TXLSStyleObject* p = xf.GetFont()) p->UsageCount += delta;
        if (TXLSStyleObject* p = xf.GetFill()) p->UsageCount += delta;
        if (TXLSStyleObject* p = xf.GetBorder()) p->UsageCount += delta;
    }
    void MarkAllDefault(TXLSStyleObjectList& list);
    // True when a cell format or cell-style format points at the part.
    bool PartInUse(const TXLSStyleObject* part) const;
    void CollectUnused(TXLSStyleObjectList& list);

    TXssDataStyleSheet& styleSheet_;
};

}  // namespace qm
