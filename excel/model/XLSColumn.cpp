/*
 * Lets a caller read and change the format of one column although the sheet stores runs of
 * columns. Items points one shared column object at a column through FindColumn, and ApplyFormat
 * writes that object's Format back, adding or splitting records and reporting the change. The
 * records must stay sorted and free of overlap, since the search depends on it.
 */
#include "excel/model/XLSColumn.h"

#include "excel/model/XssXFEditor.h"

namespace qm {

TXLSColumn::TXLSColumn(TXLSColumns& owner) : TXLSFormattedObj(owner.StyleSheet.XFs), Owner(owner) {}

void TXLSColumn::ApplyFormat() {
    TXssColumns& list = Owner.Columns;
    TXssXFEditor& editor = *Owner.StyleSheet.XFEditor;
    TXssColumn* own = nullptr;
    if (Record < 0) {
        // Without a record, format 0 needs none.
        if (FormatIndex() == 0) return;
        // A record of its own, kept in column order.
        int32_t at = 0;
        while (at < list.Count() && list.GetItems(at)->min < Col) ++at;
        own = list.Insert(at);
        own->Clear();
        own->min = own->max = Col;
        own->width = TXLSColumns::DefaultWidth;
        Record = at;
    } else {
        TXssColumn* record = list.GetItems(Record);
        if (record->style == Format) return;
        // Each part of a split run holds a use of the old format, like the run did.
        auto copyAt = [&](int32_t at, int32_t min, int32_t max) {
            TXssColumn* part = list.Insert(at);
            // Inserting at Record has pushed the run one place up, so the source is then Record +
            // 1.
            part->Assign(*list.GetItems(at == Record ? Record + 1 : Record));
            part->min = min;
            part->max = max;
            if (part->style) editor.UseXFObject(part->style);
            return part;
        };
        if (record->min == Col && record->max == Col) {
            own = record;
        } else if (record->min == Col) {
            own = copyAt(Record, Col, Col);
            list.GetItems(Record + 1)->min = Col + 1;
        } else if (record->max == Col) {
            own = copyAt(Record + 1, Col, Col);
            list.GetItems(Record)->max = Col - 1;
            ++Record;
        } else {
            const int32_t last = record->max;
            // The tail goes in first, then the middle at the same place: for a run 2 to 10 and
            // column 5 the list ends as 2-4, 5-5, 6-10.
            copyAt(Record + 1, Col + 1, last);
            own = copyAt(Record + 1, Col, Col);
            list.GetItems(Record)->max = Col - 1;
            ++Record;
        }
        // Gives back the use of the old format, held by the copy or by the whole record.
        if (own->style) editor.ReleaseXF(own->style);
    }
    own->style = Format;
    editor.UseXFObject(Format);
    if (Owner.OnChange) Owner.OnChange(own->min, own->max);
}

TXLSColumns::TXLSColumns(TXssDataStyleSheet& styleSheet, TXssColumns& columns)
    : StyleSheet(styleSheet), Columns(columns), column_(std::make_unique<TXLSColumn>(*this)) {}

TXLSColumn& TXLSColumns::Items(int32_t col) {
    // The same object is returned each time, so a reference from an earlier call now shows this
    // column.
    column_->Col = col;
    column_->Record = FindColumn(col);
    TXssXF* xf = column_->Record >= 0 ? Columns.GetItems(column_->Record)->style : nullptr;
    column_->Format = xf ? xf : StyleSheet.XFs.GetDefaultXF();
    return *column_;
}

int32_t TXLSColumns::FindColumn(int32_t col) const {
    int32_t low = 0, high = Columns.Count() - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        const TXssColumn* r = Columns.GetItems(mid);
        if (r->min <= col && col <= r->max) return mid;
        // The range test has failed, so below max also means below min.
        if (col < r->max) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    return -1;
}

}  // namespace qm
