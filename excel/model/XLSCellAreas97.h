#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "excel/model/XssUtils.h"

// Cell areas of the BIFF side of a sheet (merged cells, selections, the areas
// of validations and conditional formats) on the BIFF8 grid of 256 columns
// and 65,536 rows.
namespace qm {

class TCellArea97 {
public:
    void Assign(const TCellArea97& other) { SetBounds(other.Col1, other.Row1, other.Col2, other.Row2); }
    TXLSCellAreaRec GetRect() const { return XssUtils::SetArea(Col1, Row1, Col2, Row2); }
    void SetRect(const TXLSCellAreaRec& r) { SetBounds(r.Col1, r.Row1, r.Col2, r.Row2); }
    // The names the shared list operations use.
    TXLSCellAreaRec AsRec() const { return GetRect(); }
    void AssignRec(const TXLSCellAreaRec& r) { SetRect(r); }
    void SetBounds(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
        Col1 = col1, Row1 = row1, Col2 = col2, Row2 = row2;
    }
    // Strictly inside, the border excluded.
    bool ContainsInside(int32_t col, int32_t row) const { return Col1 < col && col < Col2 && Row1 < row && row < Row2; }

    int32_t Id = 0;  // given by the list; never reused
    int32_t Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
};

class TBaseCellAreas97 {
public:
    static constexpr int32_t MaxCol = 255;
    static constexpr int32_t MaxRow = 65535;

    TBaseCellAreas97() = default;
    TBaseCellAreas97(const TBaseCellAreas97&) = delete;
    TBaseCellAreas97& operator=(const TBaseCellAreas97&) = delete;
    virtual ~TBaseCellAreas97() = default;

    virtual void CopyArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2,
                          int32_t deltaCol, int32_t deltaRow);
    virtual void Delete(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2) = 0;
    virtual void Clip(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2) = 0;
    virtual void Move(int32_t deltaCol, int32_t deltaRow) = 0;
    virtual void MoveArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2,
                          int32_t deltaCol, int32_t deltaRow) = 0;

    // A new area with the next Id and all bounds 0.
    TCellArea97* Add();
    TCellArea97* AddArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
    // From a Ref8: four uint16, first row, last row, first column, last column.
    TCellArea97* AddRef8(const std::uint8_t* ref8);
    void Assign(const TBaseCellAreas97& other);
    bool Intersects(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const;
    // Empty list: first row and column 2147483647, last row and column 0.
    TXLSCellAreaRec GetBounds() const;
    void Normalize();
    static bool IntersectRect(const TXLSCellAreaRec& a, const TXLSCellAreaRec& b, TXLSCellAreaRec& out);
    int32_t SplitAround(int32_t index, const TXLSCellAreaRec& rect, TXLSCellAreaRec pieces[4]) const;
    bool Absorb(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2);

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TCellArea97* GetItems(int32_t index) const;
    void DeleteItem(int32_t index);
    void Clear() { items_.clear(); }
    int32_t NextId() { return AreaCounter++; }

    int32_t AreaCounter = 0;

protected:
    // Shifted by the deltas and clipped to the grid; false when clipped away.
    static bool Shift(TXLSCellAreaRec& r, int32_t deltaCol, int32_t deltaRow);
    // A part dropped in place: absorbed, or added where the list is cut free.
    void Place(const TXLSCellAreaRec& part);
    std::vector<std::unique_ptr<TCellArea97>> items_;
};

// Areas that may be cut, copied and moved freely.
class TCellAreas97 : public TBaseCellAreas97 {
public:
    void CopyArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2, int32_t deltaCol,
                  int32_t deltaRow) override;
    void Delete(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2) override;
    void Clip(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2) override;
    void Move(int32_t deltaCol, int32_t deltaRow) override;
    void MoveArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2, int32_t deltaCol,
                  int32_t deltaRow) override;
};

// Areas that are whole merged blocks: cutting one apart is refused.
class TSolidCellAreas97 : public TBaseCellAreas97 {
public:
    void Delete(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2) override;
    void Clip(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override {}
    // Raises "TSolidCellAreas.Move not implemented".
    void Move(int32_t deltaCol, int32_t deltaRow) override;
    void MoveArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2, int32_t deltaCol,
                  int32_t deltaRow) override;
};

// The merged cells of a BIFF sheet.
class TMergedCells : public TSolidCellAreas97 {
public:
    // Copies every merged area the rectangle touches, whole, shifted and clipped.
    void CopyArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2, int32_t deltaCol,
                  int32_t deltaRow) override;
};

}  // namespace qm
