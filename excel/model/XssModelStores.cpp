/*
 * Looks up tables and comments, builds the VML shape of a cell note, and holds drawing and image
 * bytes between loading and saving. A comment's fields are the source for its shape: UpdateShape
 * first fills the unset anchor numbers and then copies cell, anchor and colour into the shape, so
 * changed fields reach the shape only at that call. Comments are found through a cell index that
 * is rebuilt on the first search after a change to the list. Images are shared by target and
 * counted, and those still without a name get one in BeforeWrite.
 */
#include "excel/model/XssModelStores.h"

#include "foundation/UStringList.h"

namespace qm {

// Scans from the front, so the first of several matching tables wins.
int32_t TXssTables::Find(std::string_view name) const {
    for (int32_t i = 0; i < Count(); ++i) {
        if (SameText(GetItems(i)->Name, name)) return i;
    }
    return -1;
}

void TXssGraphicManager::BeforeWrite() {
    for (std::size_t i = 0; i < Images.size(); ++i) {
        // A name that is already set is kept. The number is the position plus one, so an unnamed
        // image at position 2 becomes "image3".
        if (Images[i].Name.empty()) Images[i].Name = "image" + std::to_string(i + 1);
    }
}

}  // namespace qm

namespace qm {

namespace {

std::uint64_t CellKey(int32_t col, int32_t row) {
    // The row fills the upper 32 bits and the column the lower: column 2, row 5 gives
    // 0x0000000500000002. The casts to 32 unsigned bits stop a negative column from spreading its
    // sign bits over the row half.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32) | static_cast<std::uint32_t>(col);
}

// The text of the first child of that name, created when missing.
TXgdDOMNode& Child(TXgdDOMNode& node, std::string_view name) {
    if (TXgdDOMNode* found = node.FindPath(name, false)) return *found;
    return *node.AddChild(name);
}

std::string HexColor(std::uint32_t rgb) {
    static const char digits[] = "0123456789abcdef";
    std::string text = "#";
    // Takes six hex digits from bit 20 down to bit 0, so the top byte is ignored: 0xFFFFE1 becomes
    // "#ffffe1".
    for (int shift = 20; shift >= 0; shift -= 4) text += digits[(rgb >> shift) & 15];
    return text;
}

}  // namespace

// ---- comments ----

void TXssComment::SetCol(int32_t col) { Col = col; }

void TXssComment::SetRow(int32_t row) { Row = row; }

void TXssComment::DefaultAnchor() {
    // Same order as the pointer table below. A comment at column 2, row 5 gets columns 3 to 5 and
    // rows 4 to 8; in row 0 the top row stays 0 instead of turning into -1, which would read as
    // unset.
    const int32_t defaults[8] = {Col + 1, 15, Row > 0 ? Row - 1 : 0, 10, Col + 3, 31, Row + 3, 9};
    int32_t* anchor[8] = {&LeftColumn,  &LeftOffset,  &TopRow,    &TopOffset,
                          &RightColumn, &RightOffset, &BottomRow, &BottomOffset};
    for (int i = 0; i < 8; ++i) {
        // A number filled here is no longer unset, so moving the comment afterwards leaves its
        // anchor where it is.
        if (*anchor[i] == Unset) *anchor[i] = defaults[i];
    }
}

void TXssComment::UpdateShape() {
    DefaultAnchor();
    // Only a comment without a shape gets this skeleton. The empty x:Anchor, x:Row and x:Column
    // are added now to fix their place among the children; their texts come from the code below,
    // which also serves shapes read from a file.
    if (!Shape) {
        Shape = std::make_unique<TXgdDOMNode>();
        Shape->Name = "v:shape";
        Shape->AddAttribute("id", "_x0000_s" + std::to_string(ShapeId));
        Shape->AddAttribute("type", "#_x0000_t202");
        Shape->AddAttribute("style",
                            "position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:108pt;height:59.25pt;"
                            "z-index:1;visibility:hidden");
        Shape->AddAttribute("fillcolor", "");
        Shape->AddAttribute("o:insetmode", "auto");
        Shape->AddChild("v:fill")->AddAttribute("color2", "#ffffe1");
        TXgdDOMNode* shadow = Shape->AddChild("v:shadow");
        shadow->AddAttribute("on", "t");
        shadow->AddAttribute("color", "black");
        shadow->AddAttribute("obscured", "t");
        Shape->AddChild("v:path")->AddAttribute("o:connecttype", "none");
        TXgdDOMNode* box = Shape->AddChild("v:textbox");
        box->AddAttribute("style", "mso-direction-alt:auto");
        box->AddChild("div")->AddAttribute("style", "text-align:left");
        TXgdDOMNode* data = Shape->AddChild("x:ClientData");
        data->AddAttribute("ObjectType", "Note");
        data->AddChild("x:MoveWithCells");
        data->AddChild("x:SizeWithCells");
        data->AddChild("x:Anchor");
        data->AddChild("x:AutoFill")->Text = "False";
        data->AddChild("x:Row");
        data->AddChild("x:Column");
    }
    // A shape read from a file may lack the attribute, so it is added when the search finds none.
    if (TXgdDOMAttribute* fill = Shape->Attributes.Find("fillcolor")) {
        fill->Value = HexColor(FillColor);
    } else {
        Shape->AddAttribute("fillcolor", HexColor(FillColor));
    }
    TXgdDOMNode& data = Child(*Shape, "x:ClientData");
    const int32_t anchor[8] = {LeftColumn, LeftOffset, TopRow, TopOffset, RightColumn, RightOffset, BottomRow, BottomOffset};
    std::string text;
    // For column 2, row 5 with default anchor numbers the text is "3, 15, 4, 10, 5, 31, 8, 9".
    for (int i = 0; i < 8; ++i) text += (i ? ", " : "") + std::to_string(anchor[i]);
    Child(data, "x:Anchor").Text = text;
    Child(data, "x:Row").Text = std::to_string(Row);
    Child(data, "x:Column").Text = std::to_string(Col);
}

TXssComment* TXssComments::Find(int32_t col, int32_t row) const {
    if (!indexed_) {
        index_.clear();
        // A later comment at the same cell overwrites the earlier position, which is why the last
        // one is found.
        for (int32_t i = 0; i < Count(); ++i) index_[CellKey(GetItems(i)->Col, GetItems(i)->Row)] = i;
        indexed_ = true;
    }
    const auto it = index_.find(CellKey(col, row));
    // The position is checked against the current count before it is used, as the index holds
    // positions and not pointers.
    if (it == index_.end() || it->second >= Count()) return nullptr;
    TXssComment* found = GetItems(it->second);
    // The cell is compared again because Col and Row can change without the index being rebuilt; a
    // moved comment then gives nullptr, not a wrong hit.
    return found->Col == col && found->Row == row ? found : nullptr;
}

// ---- drawing ----

void TXssDrawing::LoadFromStream(TStream& stream, TXssGraphicManager&) {
    Bytes.Clear();
    Bytes.Assign(ReadRemaining(stream, TOPCContainer::MaxPartInMemory));
}

void TXssDrawing::SaveToStream(TStream& stream, TOPC_XLSX&, TOPCItem&) {
    // An empty drawing leaves the stream untouched.
    if (Bytes.GetSize() > 0) stream.WriteBuffer(Bytes.Memory(), Bytes.GetSize());
}

// ---- images ----

int32_t TXssGraphicManager::Add(TStream& stream, std::string_view type, std::string_view target, std::string_view,
                                std::string_view) {
    for (std::size_t i = 0; i < Images.size(); ++i) {
        // The target is compared exactly, including case. On a match the stream is not read and
        // the type passed in is ignored; the first image's data stands.
        if (Images[i].Target == target) {
            ++Images[i].UseCount;
            return static_cast<int32_t>(i);
        }
    }
    TImage image;
    image.Type = std::string(type);
    image.Target = std::string(target);
    image.UseCount = 1;
    image.Bytes = ReadRemaining(stream, TOPCContainer::MaxPartInMemory);
    Images.push_back(std::move(image));
    return static_cast<int32_t>(Images.size() - 1);
}

}  // namespace qm
