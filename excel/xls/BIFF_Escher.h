#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "excel/xls/BIFF_RecordStorage.h"

// The drawing layer of .xls files ([MS-ODRAW] records inside [MS-XLS] MSODRAWINGGROUP and
// MSODRAWING): the workbook's drawing group with its picture store, and each sheet's drawing
// with the BIFF records that belong to its shapes (OBJ, TXO, embedded chart substreams) and its
// NOTE records. What is read is written back as it was; pictures can be added.
namespace qm {

class TXLSStream;

// One OfficeArt record: a container holds records, an atom holds bytes. The BIFF records that
// the sheet stream places right after an atom (the OBJ after a client data atom, the TXO and its
// CONTINUE records after a client text box, a chart substream after a chart's OBJ) travel with it.
class TOfficeArtRecord {
public:
    TOfficeArtRecord(std::uint16_t verInstance, std::uint16_t type) : VerInstance(verInstance), Type(type) {}
    bool IsContainer() const { return (VerInstance & 0x000F) == 0x000F; }
    std::uint16_t Instance() const { return static_cast<std::uint16_t>(VerInstance >> 4); }
    void SetInstance(std::uint16_t instance) {
        VerInstance = static_cast<std::uint16_t>((VerInstance & 0x000F) | instance << 4);
    }
    // Header and content, in bytes.
    std::uint32_t Size() const;
    // The first child of that type, or nullptr.
    TOfficeArtRecord* Child(std::uint16_t type) const;
    TOfficeArtRecord* Add(std::unique_ptr<TOfficeArtRecord> child);

    std::uint16_t VerInstance;
    std::uint16_t Type;
    std::vector<std::uint8_t> Data;                          // an atom's bytes
    std::vector<std::unique_ptr<TOfficeArtRecord>> Children;  // a container's records
    TBIFFRecordList Client;                                  // BIFF records behind this atom
};

using TOfficeArtList = std::vector<std::unique_ptr<TOfficeArtRecord>>;

namespace Escher {
// Records from bytes; raises "Damaged drawing record" when a length runs past its container or
// containers nest deeper than 32.
TOfficeArtList Parse(const std::uint8_t* data, std::size_t size);
void Serialize(const TOfficeArtRecord& record, std::vector<std::uint8_t>& out);
// A shape's property table (OfficeArtFOPT): the simple value of a property id (flags stripped),
// and the complex bytes of one (UTF-16 names); false when absent.
bool Property(const TOfficeArtRecord& fopt, std::uint16_t id, std::uint32_t& value);
bool ComplexProperty(const TOfficeArtRecord& fopt, std::uint16_t id, std::vector<std::uint8_t>& bytes);
}  // namespace Escher

// A picture of the drawing group's store.
struct TEscherPicture {
    std::uint8_t BlipType = 0;  // [MS-ODRAW] MSOBLIPTYPE: 2 EMF, 3 WMF, 4 PICT, 5 JPEG, 6 PNG, 7 DIB
    // The image as a file holds it: metafiles inflated, a DIB with its bitmap file header.
    std::vector<std::uint8_t> Bytes;
};

// The workbook's drawing group: MSODRAWINGGROUP and its continuations.
class TEscherGroup {
public:
    void Clear();
    bool HasData() const { return !records_.empty() || !raw_.empty(); }
    // Reads the MSODRAWINGGROUP whose header was just read (its data still in the stream) and the
    // CONTINUE or MSODRAWINGGROUP records after it; returns the records read.
    int32_t Read(TXLSStream& stream, std::uint16_t length);
    // MSODRAWINGGROUP, split into CONTINUE records.
    void Write(TXLSStream& stream) const;

    // The picture store: BlipType 0 for an entry without an image it can give.
    int32_t PictureCount() const;
    TEscherPicture Picture(int32_t index) const;
    // Adds an image (PNG, JPEG or a BMP file) to the store; its 1-based picture id, 0 when the
    // type can not be stored or the group could not be read.
    std::uint32_t AddPicture(const std::vector<std::uint8_t>& bytes, std::uint8_t blipType);
    // A new shape id in the cluster of drawing dgId (a new cluster when that one is full); 0 when
    // the group could not be read.
    std::uint32_t NewShapeId(std::uint32_t dgId);
    // The next free drawing id; the group is made when there is none.
    std::uint32_t NewDrawingId();
    // Whether what was read is understood (else it is written back as read, and nothing is added).
    bool Parsed() const { return parsed_; }

private:
    TOfficeArtRecord* Dgg() const { return records_.empty() ? nullptr : records_.front().get(); }
    void MakeGroup();

    TOfficeArtList records_;
    std::vector<std::uint8_t> raw_;  // what was read, when it could not be parsed
    bool parsed_ = true;
};

// A cell note as its NOTE record gives it.
struct TEscherNote {
    int32_t Col = 0;
    int32_t Row = 0;
    std::uint16_t Flags = 0;  // 0x0002 shown
    std::uint16_t ObjectId = 0;
    std::string Author;
    std::vector<std::uint8_t> Record;  // the NOTE data, written back
};

// The cell anchor of a shape: columns and rows with their offsets (1/1024 of the column width,
// 1/256 of the row height).
struct TDrwAnchor {
    int32_t Col1 = 0, Dx1 = 0, Row1 = 0, Dy1 = 0, Col2 = 0, Dx2 = 0, Row2 = 0, Dy2 = 0;
};

// One shape of a sheet's drawing, as the drawing read it and hands it to the sheet.
struct TDrwShape {
    std::uint16_t ShapeType = 0;  // [MS-ODRAW] MSOSPT: 75 picture frame, 201 host control, 202 text box
    std::uint32_t ShapeId = 0;
    bool HasClientAnchor = false;
    TDrwAnchor Anchor;
    std::uint16_t ObjectType = 0xFFFF;  // [MS-XLS] Obj ot; 0xFFFF without an OBJ record
    std::uint16_t ObjectId = 0;
    std::string Name;        // the shape's name property
    std::string Text;        // the text of a note or text box
    std::uint32_t PictureId = 0;  // 1-based in the group's picture store; 0 none
    // The link formula of a control ([MS-XLS] ObjFmla: its length word, then the parsed
    // expression): a button's macro, a list's or combo box's linked cell; empty without one.
    std::vector<std::uint8_t> LinkFormula;
    // The chart substream of an embedded chart (BOF to EOF), nullptr for other shapes.
    const TBIFFRecordList* ChartRecords = nullptr;

    TOfficeArtRecord* Container = nullptr;  // the shape's container in the drawing
    TBIFFRecord* Obj = nullptr;             // its OBJ record in the drawing
    std::size_t LinkOffset = 0;             // where LinkFormula starts in the OBJ data
};

// A sheet's drawing: MSODRAWING with the records interleaved with it, and the NOTE records.
class TEscherDrawing {
public:
    void Clear();
    bool HasData() const { return !records_.empty() || !raw_.empty() || !extra_.empty() || !Notes.empty(); }
    // Reads the MSODRAWING whose header was just read and every following MSODRAWING, CONTINUE,
    // OBJ, TXO and embedded chart substream; leaves the stream at the first other record and
    // returns the records read. Each shape is handed to OnShape.
    int32_t Read(TXLSStream& stream, std::uint16_t length);
    void AddNote(const std::uint8_t* data, std::uint16_t length, const TEscherNote& note);
    // The records, then the NOTE records (BIFF8 only).
    void Write(TXLSStream& stream) const;
    // Adds a picture frame of picture id pib (the group's) over the anchor; false when the
    // drawing or the group could not be read or has no room for another shape.
    bool AddPicture(TEscherGroup& group, std::uint32_t pib, const std::string& name, const TDrwAnchor& anchor);
    bool Parsed() const { return parsed_; }

    std::vector<TEscherNote> Notes;
    std::function<void(TDrwShape& shape)> OnShape;

private:
    void Shapes(TOfficeArtRecord& group);
    // Builds the shape of one shape container; false when it has no shape atom.
    bool MakeShape(TOfficeArtRecord& container, TDrwShape& shape) const;
    void WriteRecords(const TOfficeArtRecord& record, std::vector<std::uint8_t>& pending, TXLSStream& stream) const;

    TOfficeArtList records_;
    TBIFFRecordList raw_;    // the records as read, written back when they could not be parsed
    TBIFFRecordList extra_;  // a later drawing of the sheet, kept as read
    bool parsed_ = true;
    std::uint16_t nextObjectId_ = 1;
};

// Where TSheet::ShapeRead puts the shapes: each list holds the shapes of one kind.
using TDrwShapeList = std::vector<std::unique_ptr<TDrwShape>>;

class TDrawingObjects {
public:
    void Clear();
    int32_t Count() const;
    TDrwShapeList Texts, Notes, Basics, AutoShapes, Pictures;
};

class TControlObjects {
public:
    void Clear();
    int32_t Count() const;
    TDrwShapeList ListBoxes, ComboBoxes, Buttons, CheckBoxes, RadioButtons;
};

// Embedded charts: each with its chart substream.
class TDrwCharts {
public:
    void Clear() { Items.clear(); }
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    TDrwShapeList Items;
};

}  // namespace qm
