/*
 * Keeps lists of cell areas for the BIFF grid, using the same XLSAreaMath rectangle arithmetic as
 * the model's lists but with 16-bit source bounds and grid limits taken from MaxCol and MaxRow.
 * The base class owns the areas, gives each an Id, and offers Shift and Place as the two steps for
 * relocating a part: Shift offsets and clips it, Place then merges it or clears room and adds it.
 * TCellAreas97 cuts areas freely, while TSolidCellAreas97 raises an error rather than split one.
 */
#include "excel/model/XLSCellAreas97.h"

#include <algorithm>
#include <cstring>

#include "excel/base/XLSClasses.h"
#include "excel/model/XLSCellAreas.h"
#include "foundation/Exception.h"

namespace qm {

using XLSAreaMath::Rect;

// ---- the list ----

void TBaseCellAreas97::CopyArea(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, int32_t, int32_t) {}

// The Id is what MoveArea later uses to find an area again after the list has changed around it.
TCellArea97* TBaseCellAreas97::Add() {
    auto area = std::make_unique<TCellArea97>();
    area->Id = NextId();
    items_.push_back(std::move(area));
    return items_.back().get();
}

TCellArea97* TBaseCellAreas97::AddArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    TCellArea97* area = Add();
    area->SetBounds(col1, row1, col2, row2);
    return area;
}

// `ref8` must point to eight bytes: first row, last row, first column, last column, as 16-bit
// values in the machine's byte order. The values 1, 4, 0, 2 thus give columns 0..2 and rows 1..4.
// Copying with memcpy avoids any demand on the pointer's alignment.
TCellArea97* TBaseCellAreas97::AddRef8(const std::uint8_t* ref8) {
    std::uint16_t v[4];
    std::memcpy(v, ref8, sizeof v);
    return AddArea(v[2], v[0], v[3], v[1]);
}

// Only the bounds are carried over; each new area gets its Id from Add.
void TBaseCellAreas97::Assign(const TBaseCellAreas97& other) {
    Clear();
    for (const auto& a : other.items_) AddArea(a->Col1, a->Row1, a->Col2, a->Row2);
}

TCellArea97* TBaseCellAreas97::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

void TBaseCellAreas97::DeleteItem(int32_t index) {
    // Called only for its range check, which throws before the erase.
    GetItems(index);
    items_.erase(items_.begin() + index);
}

bool TBaseCellAreas97::Intersects(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const {
    const TXLSCellAreaRec r = Rect(col1, row1, col2, row2);
    return std::any_of(items_.begin(), items_.end(),
                       [&](const auto& a) { return XLSAreaMath::Overlaps(a->GetRect(), r); });
}

TXLSCellAreaRec TBaseCellAreas97::GetBounds() const {
    TXLSCellAreaRec b{2147483647, 0, 2147483647, 0};
    for (const auto& a : items_) {
        b.Col1 = std::min(b.Col1, a->Col1);
        b.Row1 = std::min(b.Row1, a->Row1);
        b.Col2 = std::max(b.Col2, a->Col2);
        b.Row2 = std::max(b.Row2, a->Row2);
    }
    return b;
}

// Puts reversed bounds in order, since the overlap tests count on it: columns 5..2 would not be
// seen to meet column 3, while 2..5 would.
void TBaseCellAreas97::Normalize() {
    for (const auto& a : items_) {
        if (a->Col2 < a->Col1) std::swap(a->Col1, a->Col2);
        if (a->Row2 < a->Row1) std::swap(a->Row1, a->Row2);
    }
}

bool TBaseCellAreas97::IntersectRect(const TXLSCellAreaRec& a, const TXLSCellAreaRec& b, TXLSCellAreaRec& out) {
    return XLSAreaMath::Intersect(a, b, out);
}

// The indexed area must overlap `rect`; the pieces mean nothing otherwise.
int32_t TBaseCellAreas97::SplitAround(int32_t index, const TXLSCellAreaRec& rect, TXLSCellAreaRec pieces[4]) const {
    return XLSAreaMath::Subtract(GetItems(index)->GetRect(), rect, pieces);
}

// Works on a copy of each area and writes it back only on success, stopping at the first area that
// can take the rectangle.
bool TBaseCellAreas97::Absorb(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2) {
    const TXLSCellAreaRec r = Rect(col1, row1, col2, row2);
    for (const auto& a : items_) {
        TXLSCellAreaRec rec = a->GetRect();
        if (XLSAreaMath::Absorb(rec, r)) {
            a->SetRect(rec);
            return true;
        }
    }
    return false;
}

// `r` is already offset even when the result is false, so callers drop it in that case.
bool TBaseCellAreas97::Shift(TXLSCellAreaRec& r, int32_t deltaCol, int32_t deltaRow) {
    r = Rect(r.Col1 + deltaCol, r.Row1 + deltaRow, r.Col2 + deltaCol, r.Row2 + deltaRow);
    return XLSAreaMath::Clip(r, MaxCol, MaxRow);
}

void TBaseCellAreas97::Place(const TXLSCellAreaRec& part) {
    // The part must have passed Shift first: a negative bound would wrap in these casts, -1
    // turning into 65535.
    const auto c1 = static_cast<std::uint16_t>(part.Col1), r1 = static_cast<std::uint16_t>(part.Row1),
               c2 = static_cast<std::uint16_t>(part.Col2), r2 = static_cast<std::uint16_t>(part.Row2);
    if (Absorb(c1, r1, c2, r2)) return;
    // Runs only after Absorb has failed, as cutting first could remove the area able to take the
    // part. Delete is the subclass's own.
    Delete(c1, r1, c2, r2);
    AddArea(part.Col1, part.Row1, part.Col2, part.Row2);
}

// ---- areas cut freely ----

void TCellAreas97::Delete(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2) {
    // The pieces are appended during the walk but lie outside the cut, so they are not cut again.
    XLSAreaMath::CutOut(items_, Rect(col1, row1, col2, row2),
                        [this](const TXLSCellAreaRec& r) { AddArea(r.Col1, r.Row1, r.Col2, r.Row2); });
}

void TCellAreas97::CopyArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2,
                            int32_t deltaCol, int32_t deltaRow) {
    const TXLSCellAreaRec source = Rect(col1, row1, col2, row2);
    // Gathered before any Place call, which changes items_ and would disturb the loop above.
    std::vector<TXLSCellAreaRec> parts;
    for (const auto& a : items_) {
        TXLSCellAreaRec part;
        if (XLSAreaMath::Intersect(a->GetRect(), source, part)) parts.push_back(part);
    }
    for (TXLSCellAreaRec part : parts) {
        if (Shift(part, deltaCol, deltaRow)) Place(part);
    }
}

void TCellAreas97::Clip(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2) {
    // Areas outside the rectangle are dropped and the rest trimmed to it; the last kept area that
    // KeepInside returns is not needed here.
    XLSAreaMath::KeepInside(items_, Rect(col1, row1, col2, row2));
}

void TCellAreas97::Move(int32_t deltaCol, int32_t deltaRow) {
    // Cells pushed past the grid's edge are lost, and an area pushed out entirely is erased.
    XLSAreaMath::ShiftAll(items_, deltaCol, deltaRow, MaxCol, MaxRow);
}

void TCellAreas97::MoveArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2,
                            int32_t deltaCol, int32_t deltaRow) {
    const TXLSCellAreaRec source = Rect(col1, row1, col2, row2);
    // Indexes would not do, because the erasing and adding below shifts them.
    std::vector<int32_t> moving;  // Ids of the areas present at the start
    for (const auto& a : items_) {
        if (XLSAreaMath::Overlaps(a->GetRect(), source)) moving.push_back(a->Id);
    }
    for (const int32_t id : moving) {
        const auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& a) { return a->Id == id; });
        // Placing an earlier part may have cut this area away.
        if (it == items_.end()) continue;
        // The bounds are copied before the erase destroys the area.
        const TXLSCellAreaRec a = (*it)->GetRect();
        items_.erase(it);
        TXLSCellAreaRec pieces[4], part;
        const int32_t n = XLSAreaMath::Subtract(a, source, pieces);
        // The parts left behind are put back first, so that Place can join the moved part to them
        // or cut them where it lands.
        for (int32_t k = 0; k < n; ++k) AddArea(pieces[k].Col1, pieces[k].Row1, pieces[k].Col2, pieces[k].Row2);
        XLSAreaMath::Intersect(a, source, part);
        if (Shift(part, deltaCol, deltaRow)) Place(part);
    }
}

// ---- merged blocks ----

void TSolidCellAreas97::Delete(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2) {
    // An area partly covered keeps its one remaining piece: columns 0..3 cut by 2..5 over all its
    // rows become 0..1. If a later area raises the error, changes to earlier ones remain.
    XLSAreaMath::DeleteSolid(items_, Rect(col1, row1, col2, row2));
}

void TSolidCellAreas97::Move(int32_t, int32_t) {
    throw Exception("TSolidCellAreas.Move not implemented");
}

void TSolidCellAreas97::MoveArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2,
                                 int32_t deltaCol, int32_t deltaRow) {
    // The corner test runs before any bound is touched, so its error leaves the list unchanged.
    XLSAreaMath::CheckCorners(items_, col1, row1, col2, row2);
    // Each bound shifts only if it lies in the source range itself: columns 3..6 with source 5..9
    // moved by 2 become 3..8.
    auto col = [&](int32_t& c) {
        if (c >= col1 && c <= col2) c += deltaCol;
    };
    auto row = [&](int32_t& r) {
        if (r >= row1 && r <= row2) r += deltaRow;
    };
    for (int32_t i = 0; i < Count();) {
        TCellArea97& a = *items_[static_cast<std::size_t>(i)];
        // The changes are made on a copy, so the list never holds reversed bounds, not even for an
        // area about to be dropped.
        TCellArea97 moved = a;
        col(moved.Col1);
        col(moved.Col2);
        row(moved.Row1);
        row(moved.Row2);
        if (moved.Col2 < moved.Col1 || moved.Row2 < moved.Row1) {
            items_.erase(items_.begin() + i);
            continue;
        }
        a.Assign(moved);
        ++i;
    }
}

// An area that merely overlaps the source is copied whole, not just its covered part. The copies
// are added as they are, without a test against areas already at the target.
void TMergedCells::CopyArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2,
                            int32_t deltaCol, int32_t deltaRow) {
    // Held apart because AddArea grows items_, which could invalidate the loop over it.
    std::vector<TXLSCellAreaRec> touched;
    for (const auto& a : items_) {
        if (XLSAreaMath::Overlaps(a->GetRect(), Rect(col1, row1, col2, row2))) touched.push_back(a->GetRect());
    }
    for (TXLSCellAreaRec r : touched) {
        if (Shift(r, deltaCol, deltaRow)) AddArea(r.Col1, r.Row1, r.Col2, r.Row2);
    }
}

}  // namespace qm
