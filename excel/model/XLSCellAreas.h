#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/XssUtils.h"
#include "foundation/UObject.h"

// Lists of rectangular cell areas (merged cells, hyperlinks, selections and
// the like) and of single cell references, with their A1 texts.
namespace qm {

// Rectangle arithmetic shared by the model's and the BIFF grid's area lists.
namespace XLSAreaMath {
// Rectangles arrive as first column, first row, last column, last row.
inline TXLSCellAreaRec Rect(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    return XssUtils::SetArea(col1, row1, col2, row2);
}
bool Overlaps(const TXLSCellAreaRec& a, const TXLSCellAreaRec& b);
// The larger first bounds and the smaller last ones; false when empty.
bool Intersect(const TXLSCellAreaRec& a, const TXLSCellAreaRec& b, TXLSCellAreaRec& out);
// The parts of `area` outside `cut`: above, below, then left and right of the band left.
int32_t Subtract(const TXLSCellAreaRec& area, const TXLSCellAreaRec& cut, TXLSCellAreaRec pieces[4]);
// `rect` absorbed by `area`: inside it, or extending it along a shared pair of
// bounds. False when neither applies.
bool Absorb(TXLSCellAreaRec& area, const TXLSCellAreaRec& rect);
// False when the rectangle lies wholly outside 0..maxCol x 0..maxRow; else clipped to it.
bool Clip(TXLSCellAreaRec& rect, int32_t maxCol, int32_t maxRow);
bool Within(const TXLSCellAreaRec& inner, const TXLSCellAreaRec& outer);
// The cell lies strictly inside the area, its edges excluded.
inline bool Inside(const TXLSCellAreaRec& a, int32_t col, int32_t row) {
    return a.Col1 < col && col < a.Col2 && a.Row1 < row && row < a.Row2;
}
[[noreturn]] void MergedCellError();

// The list operations both area lists share, over owning vectors of areas
// that give and take their bounds with AsRec and AssignRec.

// Every area overlapping `cut` is replaced by its parts outside it, each
// handed to `add` (which appends it).
template <typename Items, typename Add>
void CutOut(Items& items, const TXLSCellAreaRec& cut, Add add) {
    for (std::size_t i = 0; i < items.size();) {
        const TXLSCellAreaRec a = items[i]->AsRec();
        if (!Overlaps(a, cut)) {
            ++i;
            continue;
        }
        TXLSCellAreaRec pieces[4];
        const int32_t n = Subtract(a, cut, pieces);
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        for (int32_t k = 0; k < n; ++k) add(pieces[k]);
    }
}

// Merged areas within `cut` go; an area left with one part keeps it; one
// that would fall in two raises "Can not change part of a merged cell".
template <typename Items>
void DeleteSolid(Items& items, const TXLSCellAreaRec& cut) {
    for (std::size_t i = 0; i < items.size();) {
        const TXLSCellAreaRec r = items[i]->AsRec();
        if (Within(r, cut)) {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (Overlaps(r, cut)) {
            TXLSCellAreaRec pieces[4];
            if (Subtract(r, cut, pieces) > 1) MergedCellError();
            items[i]->AssignRec(pieces[0]);
        }
        ++i;
    }
}

// Each area becomes its part inside `keep`; areas outside it go. Returns the last kept.
template <typename Items>
auto KeepInside(Items& items, const TXLSCellAreaRec& keep) -> decltype(items[0].get()) {
    decltype(items[0].get()) last = nullptr;
    for (std::size_t i = 0; i < items.size();) {
        TXLSCellAreaRec part;
        if (Intersect(items[i]->AsRec(), keep, part)) {
            items[i]->AssignRec(part);
            last = items[i++].get();
        } else {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return last;
}

// Every area shifted and clipped to the grid; areas clipped away go.
template <typename Items>
void ShiftAll(Items& items, int32_t colOffset, int32_t rowOffset, int32_t maxCol, int32_t maxRow) {
    for (std::size_t i = 0; i < items.size();) {
        TXLSCellAreaRec r = items[i]->AsRec();
        r = Rect(r.Col1 + colOffset, r.Row1 + rowOffset, r.Col2 + colOffset, r.Row2 + rowOffset);
        if (Clip(r, maxCol, maxRow)) {
            items[i++]->AssignRec(r);
        } else {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// Raises "Can not change part of a merged cell" when a corner of the
// rectangle lies strictly inside an area.
template <typename Items>
void CheckCorners(const Items& items, int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    for (const auto& a : items) {
        const TXLSCellAreaRec r = a->AsRec();
        if (Inside(r, col1, row1) || Inside(r, col2, row1) || Inside(r, col1, row2) || Inside(r, col2, row2)) {
            MergedCellError();
        }
    }
}
}  // namespace XLSAreaMath

// An area whose bounds a subclass keeps where it likes.
class TCellArea : public TObject {
    QM_CLASS(TCellArea)
public:
    virtual int32_t GetCol1() const = 0;
    virtual int32_t GetRow1() const = 0;
    virtual int32_t GetCol2() const = 0;
    virtual int32_t GetRow2() const = 0;
    virtual void SetCol1(int32_t v) = 0;
    virtual void SetRow1(int32_t v) = 0;
    virtual void SetCol2(int32_t v) = 0;
    virtual void SetRow2(int32_t v) = 0;

    void AssignCell(int32_t col, int32_t row) { Assign(col, row, col, row); }
    void Assign(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
    void AssignRec(const TXLSCellAreaRec& rec) { Assign(rec.Col1, rec.Row1, rec.Col2, rec.Row2); }
    TXLSCellAreaRec AsRec() const { return XssUtils::SetArea(GetCol1(), GetRow1(), GetCol2(), GetRow2()); }
    bool Equals(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const;
    // The area lies within the rectangle, edges included.
    bool IsInside(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const;
    // The cell lies strictly inside the area, its edges excluded.
    bool CellInside(int32_t col, int32_t row) const;
    // "A1" for one cell, else "A1:B2"; never with "$".
    std::string GetRefText() const;
};

class TCellAreaImpl : public TCellArea {
    QM_CLASS(TCellAreaImpl)
public:
    int32_t GetCol1() const override { return col1_; }
    int32_t GetRow1() const override { return row1_; }
    int32_t GetCol2() const override { return col2_; }
    int32_t GetRow2() const override { return row2_; }
    void SetCol1(int32_t v) override { col1_ = v; }
    void SetRow1(int32_t v) override { row1_ = v; }
    void SetCol2(int32_t v) override { col2_ = v; }
    void SetRow2(int32_t v) override { row2_ = v; }

private:
    int32_t col1_ = 0, row1_ = 0, col2_ = 0, row2_ = 0;
};

struct TCellRef {
    int32_t Col = 0;
    int32_t Row = 0;
    void Clear() { Col = Row = 0; }
    std::string GetRefText() const { return XssUtils::ColRowToRefStr(Col, Row); }
    bool SetRefText(std::string_view text) { return XssUtils::RefStrToColRow(text, Col, Row); }
};

class TCellRefs {
public:
    // Index of a new reference set from the text.
    int32_t AddText(std::string_view text);
    TCellRef* GetItems(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TCellRef>> items_;
};

class TBaseCellAreas {
public:
    TBaseCellAreas() = default;
    TBaseCellAreas(const TBaseCellAreas&) = delete;
    TBaseCellAreas& operator=(const TBaseCellAreas&) = delete;
    virtual ~TBaseCellAreas() = default;

    virtual std::unique_ptr<TCellArea> CreateItem() { return std::make_unique<TCellAreaImpl>(); }
    virtual void CopyAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffset,
                           int32_t rowOffset);
    virtual void DeleteAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2) = 0;
    virtual TCellArea* ApplyArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) = 0;
    virtual void Move(int32_t colOffset, int32_t rowOffset) = 0;
    virtual void MoveAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffset,
                           int32_t rowOffset) = 0;

    TCellArea* AddItem();
    TCellArea* Add(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
    TCellArea* AddCell(int32_t col, int32_t row) { return Add(col, row, col, row); }
    TCellArea* AddRec(const TXLSCellAreaRec& rec) { return Add(rec.Col1, rec.Row1, rec.Col2, rec.Row2); }
    // One cell, or an area with optional sheet prefix, whole columns or whole rows.
    TCellArea* AddText(std::string_view text);
    // The areas' texts separated by one blank ("A1:B2 D4").
    std::string GetAsString() const;
    void SetAsString(std::string_view text);

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TCellArea* GetItems(int32_t index) const;
    TCellArea* Last() const { return items_.empty() ? nullptr : items_.back().get(); }
    void Delete(int32_t index);
    void Clear() { items_.clear(); }

    int32_t Find(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const;
    // The first area holding the cell, edges included; -1 when none.
    int32_t CellInAreas(int32_t col, int32_t row) const;
    bool Intersects(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const;
    static bool Intersect(const TXLSCellAreaRec& a, const TXLSCellAreaRec& b, TXLSCellAreaRec& rec) {
        return XLSAreaMath::Intersect(a, b, rec);
    }
    int32_t Subtract(int32_t index, const TXLSCellAreaRec& rec, TXLSCellAreaRec pieces[4]) const;
    static bool ClipToSheet(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2);
    // True when an area absorbs the rectangle.
    bool Merge(int32_t col1, int32_t row1, int32_t col2, int32_t row2);

    char Separator = ' ';
    bool CopyRefused = false;

protected:
    int32_t IndexOf(const TCellArea* area) const;
    std::vector<std::unique_ptr<TCellArea>> items_;
};

// Areas that may overlap and are cut and merged freely.
class TCellAreas : public TBaseCellAreas {
public:
    void CopyAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffset,
                   int32_t rowOffset) override;
    void DeleteAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
    TCellArea* ApplyArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
    void Move(int32_t colOffset, int32_t rowOffset) override;
    void MoveAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffset,
                   int32_t rowOffset) override;

private:
    // Puts a moved part: clipped, absorbed, or added where its place was cut free.
    void Place(TXLSCellAreaRec part);
};

// Areas that never overlap (merged cells): cutting one apart is refused.
class TSolidCellAreas : public TBaseCellAreas {
public:
    void CopyAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffset,
                   int32_t rowOffset) override;
    // "Can not change part of a merged cell" when an area would fall in two.
    void DeleteAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
    // Merges every area the rectangle touches into one.
    TCellArea* ApplyArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
    // Raises "TSolidCellAreas.Move not implemented".
    void Move(int32_t colOffset, int32_t rowOffset) override;
    void MoveAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffset,
                   int32_t rowOffset) override;
};

}  // namespace qm
