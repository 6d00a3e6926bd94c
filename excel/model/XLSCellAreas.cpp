/*
 * Computes with rectangles of inclusive cell bounds and keeps lists of areas that are copied, cut,
 * trimmed and moved with that arithmetic. The XLSAreaMath functions work on plain records; the
 * lists read an area with AsRec, compute, then write it back with AssignRec or replace it.
 * TBaseCellAreas owns the areas and handles adding, text and lookup, while its subclasses set the
 * policy: TCellAreas splits areas and sends moved parts through Place, whereas TSolidCellAreas
 * refuses to split one in two. Pointers handed out stay owned by the list and die when their area
 * is erased.
 */
#include "excel/model/XLSCellAreas.h"

#include <algorithm>

#include "excel/base/XLSClasses.h"
#include "foundation/Exception.h"

namespace qm {

namespace XLSAreaMath {

// Both bounds belong to the area, so sharing one column and one row is enough: columns 0..2 and
// 2..4 meet, 0..2 and 3..4 do not. First bounds must not exceed last ones, or the comparisons
// mislead.
bool Overlaps(const TXLSCellAreaRec& a, const TXLSCellAreaRec& b) {
    return a.Col1 <= b.Col2 && b.Col1 <= a.Col2 && a.Row1 <= b.Row2 && b.Row1 <= a.Row2;
}

// `out` is written even when the result is false and then holds reversed bounds, so it is usable
// only after a true result or a known overlap.
bool Intersect(const TXLSCellAreaRec& a, const TXLSCellAreaRec& b, TXLSCellAreaRec& out) {
    out.Col1 = std::max(a.Col1, b.Col1);
    out.Row1 = std::max(a.Row1, b.Row1);
    out.Col2 = std::min(a.Col2, b.Col2);
    out.Row2 = std::min(a.Row2, b.Row2);
    return out.Col2 >= out.Col1 && out.Row2 >= out.Row1;
}

int32_t Subtract(const TXLSCellAreaRec& a, const TXLSCellAreaRec& r, TXLSCellAreaRec pieces[4]) {
    int32_t n = 0;
    int32_t top = a.Row1, bottom = a.Row2;
    if (a.Row1 < r.Row1) {
        pieces[n++] = Rect(a.Col1, a.Row1, a.Col2, r.Row1 - 1);
        top = r.Row1;
    }
    if (r.Row2 < a.Row2) {
        pieces[n++] = Rect(a.Col1, r.Row2 + 1, a.Col2, a.Row2);
        bottom = r.Row2;
    }
    // The side pieces use the narrowed top and bottom, which keeps them from overlapping the
    // full-width pieces.
    if (a.Col1 < r.Col1) pieces[n++] = Rect(a.Col1, top, r.Col1 - 1, bottom);
    if (r.Col2 < a.Col2) pieces[n++] = Rect(r.Col2 + 1, top, a.Col2, bottom);
    return n;
}

bool Within(const TXLSCellAreaRec& inner, const TXLSCellAreaRec& outer) {
    return inner.Col1 >= outer.Col1 && inner.Col2 <= outer.Col2 && inner.Row1 >= outer.Row1 &&
           inner.Row2 <= outer.Row2;
}

// A shared pair of bounds is required because the union is then itself a rectangle. A rectangle
// reaching past the area at both ends is not absorbed, and `area` stays unchanged on false.
bool Absorb(TXLSCellAreaRec& area, const TXLSCellAreaRec& r) {
    if (Within(r, area)) return true;
    if (area.Col1 == r.Col1 && area.Col2 == r.Col2) {
        if (r.Row2 >= area.Row1 - 1 && r.Row2 <= area.Row2) {
            area.Row1 = r.Row1;
            return true;
        }
        // The + 1 admits a rectangle starting directly below: area rows 2..4 and `r` rows 5..7
        // become rows 2..7. `r` must end below the area here, as one ending inside it has already
        // returned.
        if (r.Row1 >= area.Row1 && r.Row1 <= area.Row2 + 1) {
            area.Row2 = r.Row2;
            return true;
        }
    } else if (area.Row1 == r.Row1 && area.Row2 == r.Row2) {
        if (r.Col2 >= area.Col1 - 1 && r.Col2 <= area.Col2) {
            area.Col1 = r.Col1;
            return true;
        }
        if (r.Col1 >= area.Col1 && r.Col1 <= area.Col2 + 1) {
            area.Col2 = r.Col2;
            return true;
        }
    }
    return false;
}

bool Clip(TXLSCellAreaRec& r, int32_t maxCol, int32_t maxRow) {
    // Tested before clamping, which would otherwise reverse the bounds: with maxCol 255, columns
    // 300..310 would turn into 300..255. On false `r` is left as it came.
    if (r.Col1 > maxCol || r.Row1 > maxRow || r.Col2 < 0 || r.Row2 < 0) return false;
    r.Col1 = std::max(r.Col1, 0);
    r.Row1 = std::max(r.Row1, 0);
    r.Col2 = std::min(r.Col2, maxCol);
    r.Row2 = std::min(r.Row2, maxRow);
    return true;
}

void MergedCellError() {
    throw Exception("Can not change part of a merged cell");
}

}  // namespace XLSAreaMath

using XLSAreaMath::Rect;

// ---- single areas and references ----

void TCellArea::Assign(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    // The bounds go through the virtual setters one at a time, so an area going from columns 0..1
    // to 5..6 briefly reads as 5..1.
    SetCol1(col1);
    SetRow1(row1);
    SetCol2(col2);
    SetRow2(row2);
}

bool TCellArea::Equals(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const {
    return GetCol1() == col1 && GetRow1() == row1 && GetCol2() == col2 && GetRow2() == row2;
}

bool TCellArea::IsInside(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const {
    return XLSAreaMath::Within(AsRec(), Rect(col1, row1, col2, row2));
}

// Differs from CellInAreas, which counts the edges: for columns and rows 1..3, cell 1,1 is not
// inside here but is found there. An area one or two cells wide has no inside at all.
bool TCellArea::CellInside(int32_t col, int32_t row) const {
    return XLSAreaMath::Inside(AsRec(), col, row);
}

std::string TCellArea::GetRefText() const {
    if (GetCol1() == GetCol2() && GetRow1() == GetRow2()) return XssUtils::ColRowToRefStr(GetCol1(), GetRow1());
    return XssUtils::ColRowsToRefStr(GetCol1(), GetRow1(), GetCol2(), GetRow2());
}

// Each reference sits in its own allocation, so pointers from GetItems survive later additions and
// last until Clear or the end of the list.
int32_t TCellRefs::AddText(std::string_view text) {
    auto ref = std::make_unique<TCellRef>();
    ref->SetRefText(text);
    items_.push_back(std::move(ref));
    return Count() - 1;
}

TCellRef* TCellRefs::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

// ---- the list ----

void TBaseCellAreas::CopyAreas(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

// CreateItem is virtual, so a subclass can supply its own kind of area and every way of adding
// still passes through here.
TCellArea* TBaseCellAreas::AddItem() {
    items_.push_back(CreateItem());
    return items_.back().get();
}

TCellArea* TBaseCellAreas::Add(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    TCellArea* area = AddItem();
    area->Assign(col1, row1, col2, row2);
    return area;
}

TCellArea* TBaseCellAreas::AddText(std::string_view text) {
    int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    const std::size_t colon = text.find(':');
    // Without a colon, or with one in first place, the text is read as a single cell; otherwise
    // both ends are parsed as an area.
    if (colon == std::string_view::npos || colon == 0) {
        XssUtils::RefStrToColRow(text, c1, r1);
        return AddCell(c1, r1);
    }
    XssUtils::AreaStrToColRows(text, c1, r1, c2, r2);
    return Add(c1, r1, c2, r2);
}

std::string TBaseCellAreas::GetAsString() const {
    std::string s;
    for (const auto& area : items_) {
        if (!s.empty()) s += Separator;
        s += area->GetRefText();
    }
    return s;
}

void TBaseCellAreas::SetAsString(std::string_view text) {
    // The old areas go before any text is parsed, so an empty text just empties the list.
    Clear();
    while (!text.empty()) {
        const std::size_t at = text.find(Separator);
        const std::string_view piece = text.substr(0, at);
        // Doubled, leading or trailing separators give empty pieces, which are skipped: "A1:B2
        // D4" with two blanks still yields two areas.
        if (!piece.empty()) AddText(piece);
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
}

TCellArea* TBaseCellAreas::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

void TBaseCellAreas::Delete(int32_t index) {
    // Called only for its range check, which throws EListError before erase can get a bad
    // position.
    GetItems(index);
    items_.erase(items_.begin() + index);
}

// Compares addresses, not bounds, so two areas with equal bounds stay distinct; Find is the search
// by bounds.
int32_t TBaseCellAreas::IndexOf(const TCellArea* area) const {
    for (int32_t i = 0; i < Count(); ++i) {
        if (items_[static_cast<std::size_t>(i)].get() == area) return i;
    }
    return -1;
}

int32_t TBaseCellAreas::Find(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const {
    for (int32_t i = 0; i < Count(); ++i) {
        if (items_[static_cast<std::size_t>(i)]->Equals(col1, row1, col2, row2)) return i;
    }
    return -1;
}

int32_t TBaseCellAreas::CellInAreas(int32_t col, int32_t row) const {
    for (int32_t i = 0; i < Count(); ++i) {
        if (XLSAreaMath::Within(XssUtils::SetAreaToCell(col, row), items_[static_cast<std::size_t>(i)]->AsRec())) {
            return i;
        }
    }
    return -1;
}

bool TBaseCellAreas::Intersects(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const {
    const TXLSCellAreaRec r = Rect(col1, row1, col2, row2);
    return std::any_of(items_.begin(), items_.end(),
                       [&](const auto& a) { return XLSAreaMath::Overlaps(a->AsRec(), r); });
}

// The caller must know that the indexed area overlaps `rec`, as the arithmetic below does not
// check it.
int32_t TBaseCellAreas::Subtract(int32_t index, const TXLSCellAreaRec& rec, TXLSCellAreaRec pieces[4]) const {
    return XLSAreaMath::Subtract(GetItems(index)->AsRec(), rec, pieces);
}

bool TBaseCellAreas::ClipToSheet(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2) {
    TXLSCellAreaRec r = Rect(col1, row1, col2, row2);
    // The arguments are written only on success, so a rectangle wholly off the sheet comes back
    // unchanged.
    if (!XLSAreaMath::Clip(r, XLS_MAXCOL, XLS_MAXROW)) return false;
    col1 = r.Col1, row1 = r.Row1, col2 = r.Col2, row2 = r.Row2;
    return true;
}

bool TBaseCellAreas::Merge(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    const TXLSCellAreaRec r = Rect(col1, row1, col2, row2);
    // The first area that can take the rectangle wins. The grown area is not joined with its
    // neighbours in turn, and may now overlap others in the list.
    for (const auto& a : items_) {
        TXLSCellAreaRec rec = a->AsRec();
        if (XLSAreaMath::Absorb(rec, r)) {
            a->AssignRec(rec);
            return true;
        }
    }
    return false;
}

// ---- overlapping areas ----

void TCellAreas::Place(TXLSCellAreaRec part) {
    // Clipping comes first so that neither Merge nor AddRec sees bounds off the sheet. Merge is
    // tried before DeleteAreas, because cutting first would remove the very area that could have
    // absorbed the part.
    if (!XLSAreaMath::Clip(part, XLS_MAXCOL, XLS_MAXROW)) return;
    if (Merge(part.Col1, part.Row1, part.Col2, part.Row2)) return;
    DeleteAreas(part.Col1, part.Row1, part.Col2, part.Row2);
    AddRec(part);
}

void TCellAreas::CopyAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffset,
                           int32_t rowOffset) {
    // The parts of the areas present when the copy starts.
    const TXLSCellAreaRec source = Rect(col1, row1, col2, row2);
    // Collected first because Place erases and appends in items_, which would upset this loop and
    // could feed fresh copies back into it.
    std::vector<TXLSCellAreaRec> parts;
    for (const auto& a : items_) {
        TXLSCellAreaRec part;
        if (XLSAreaMath::Intersect(a->AsRec(), source, part)) parts.push_back(part);
    }
    for (TXLSCellAreaRec part : parts) {
        Place(Rect(part.Col1 + colOffset, part.Row1 + rowOffset, part.Col2 + colOffset, part.Row2 + rowOffset));
    }
}

void TCellAreas::DeleteAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    // Pieces are appended to the list being walked. The walk reaches them later but passes over
    // them, since they lie outside the cut.
    XLSAreaMath::CutOut(items_, Rect(col1, row1, col2, row2), [this](const TXLSCellAreaRec& r) { AddRec(r); });
}

TCellArea* TCellAreas::ApplyArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    // Trims the list to the rectangle and adds nothing, unlike the merged-cell version; the result
    // is null when no area is left.
    return XLSAreaMath::KeepInside(items_, Rect(col1, row1, col2, row2));
}

void TCellAreas::Move(int32_t colOffset, int32_t rowOffset) {
    // Clipping loses cells for good: columns 0..2 moved by -1 become 0..1, and moving back by 1
    // gives 1..2.
    XLSAreaMath::ShiftAll(items_, colOffset, rowOffset, XLS_MAXCOL, XLS_MAXROW);
}

void TCellAreas::MoveAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffset,
                           int32_t rowOffset) {
    const TXLSCellAreaRec source = Rect(col1, row1, col2, row2);
    std::vector<const TCellArea*> moving;
    for (const auto& a : items_) {
        if (XLSAreaMath::Overlaps(a->AsRec(), source)) moving.push_back(a.get());
    }
    for (const TCellArea* area : moving) {
        const int32_t i = IndexOf(area);
        if (i < 0) continue;  // cut away by an earlier move
        // Copied out now, because the erase below destroys the area.
        const TXLSCellAreaRec a = area->AsRec();
        TXLSCellAreaRec pieces[4], part;
        const int32_t n = XLSAreaMath::Subtract(a, source, pieces);
        // The result can be ignored: the area overlapped the source when it was collected, and one
        // still in the list can only have grown through Merge since.
        XLSAreaMath::Intersect(a, source, part);
        items_.erase(items_.begin() + i);
        // The parts staying behind go back before Place runs, so the moved part can join or cut
        // them. Moving columns 0..1 of a one-row area 0..5 by 1 leaves 2..5, which absorbs 1..2
        // and becomes 1..5.
        for (int32_t k = 0; k < n; ++k) AddRec(pieces[k]);
        Place(Rect(part.Col1 + colOffset, part.Row1 + rowOffset, part.Col2 + colOffset, part.Row2 + rowOffset));
    }
}

// ---- merged cells ----

void TSolidCellAreas::CopyAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffset,
                                int32_t rowOffset) {
    // With no offset each copy would meet its own original and be refused. CopyRefused keeps its
    // earlier value on this path.
    if (colOffset == 0 && rowOffset == 0) return;
    CopyRefused = false;
    const TXLSCellAreaRec source = Rect(col1, row1, col2, row2);
    std::vector<TXLSCellAreaRec> copies;
    for (const auto& a : items_) {
        const TXLSCellAreaRec r = a->AsRec();
        const TXLSCellAreaRec moved =
            Rect(r.Col1 + colOffset, r.Row1 + rowOffset, r.Col2 + colOffset, r.Row2 + rowOffset);
        // Only areas wholly inside the source are copied; a copy with an invalid target is left
        // out without setting CopyRefused.
        if (XLSAreaMath::Within(r, source) && XssUtils::AreaIsValid(moved.Col1, moved.Row1, moved.Col2, moved.Row2)) {
            copies.push_back(moved);
        }
    }
    for (const TXLSCellAreaRec& c : copies) {
        // All copies are tested before any is added, so a refusal leaves the list as it was.
        // Callers learn of it through CopyRefused, as nothing is thrown.
        if (Intersects(c.Col1, c.Row1, c.Col2, c.Row2)) {
            CopyRefused = true;
            return;
        }
    }
    for (const TXLSCellAreaRec& c : copies) AddRec(c);
}

void TSolidCellAreas::DeleteAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    XLSAreaMath::DeleteSolid(items_, Rect(col1, row1, col2, row2));
}

TCellArea* TSolidCellAreas::ApplyArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    TXLSCellAreaRec wide = Rect(col1, row1, col2, row2);
    const TXLSCellAreaRec rect = wide;
    std::vector<int32_t> touched;
    for (int32_t i = 0; i < Count(); ++i) {
        const TXLSCellAreaRec r = items_[static_cast<std::size_t>(i)]->AsRec();
        // Tested against the original rectangle, not the growing one. Asking for columns 0..2
        // where an area holds 2..4 yields one area over 0..4.
        if (!XLSAreaMath::Overlaps(r, rect)) continue;
        touched.push_back(i);
        wide = Rect(std::min(wide.Col1, r.Col1), std::min(wide.Row1, r.Row1), std::max(wide.Col2, r.Col2),
                    std::max(wide.Row2, r.Row2));
    }
    // Erased from the back so the remaining indexes stay right: with 1 and 3 touched, erasing 3
    // first leaves 1 in place.
    for (auto it = touched.rbegin(); it != touched.rend(); ++it) items_.erase(items_.begin() + *it);
    return AddRec(wide);
}

void TSolidCellAreas::Move(int32_t, int32_t) {
    throw Exception("TSolidCellAreas.Move not implemented");
}

void TSolidCellAreas::MoveAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffset,
                                int32_t rowOffset) {
    // Raises before any area has been changed.
    XLSAreaMath::CheckCorners(items_, col1, row1, col2, row2);
    auto inCols = [&](int32_t c) { return c >= col1 && c <= col2; };
    auto inRows = [&](int32_t r) { return r >= row1 && r <= row2; };
    for (int32_t i = 0; i < Count();) {
        TCellArea* a = items_[static_cast<std::size_t>(i)].get();
        TXLSCellAreaRec r = a->AsRec();
        const TXLSCellAreaRec old = r;
        // The tests use the old bounds, and each bound moves on its own, so an area with one edge
        // in the range is stretched or shrunk rather than split.
        if (inCols(old.Col1)) r.Col1 += colOffset;
        if (inRows(old.Row1)) r.Row1 += rowOffset;
        if (inCols(old.Col2) || (old.Col2 == col1 + colOffset && old.Col2 <= col2)) r.Col2 += colOffset;
        if (inRows(old.Row2) || (old.Row2 == row1 + rowOffset && old.Row2 <= row2)) r.Row2 += rowOffset;
        // An area squeezed to nothing goes: columns 2..6 with source columns 5..10 moved by -5
        // would become 2..1. The index stays put after the erase, as the next area has slid into
        // it.
        if (r.Col2 < r.Col1 || r.Row2 < r.Row1) {
            items_.erase(items_.begin() + i);
            continue;
        }
        a->AssignRec(r);
        ++i;
    }
}

}  // namespace qm
