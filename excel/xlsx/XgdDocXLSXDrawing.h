#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "excel/model/XssModelStores.h"
#include "excel/xlsx/package/xgdPSimpleDOM.h"

// The drawing of a sheet as the workbook component keeps it: the drawing part as a node tree,
// its images in the graphics store, and every other part below it (charts with their own
// parts, embeddings, shapes) as bytes. Nothing of the drawing is interpreted; a save puts it
// back under the new drawing part and renames the relationship ids inside the kept XML to the
// ones the package gives.
namespace qm {

class TOPCItem;

class TXGDDocXLSXDrawing : public TXssDrawing {
    QM_CLASS(TXGDDocXLSXDrawing)
public:
    // A part below the drawing, with the parts below it.
    struct TPart {
        std::string Id;    // the relationship id in the file read
        std::string Type;  // relationship type
        std::string Target;
        std::string FullName;  // inside the package read; empty for an external target
        std::string ContentType;
        bool External = false;
        // No bytes of its own: it names a part that is already on the way down to it.
        bool Link = false;
        int32_t Image = -1;  // the graphics store's image
        std::vector<std::uint8_t> Bytes;
        std::vector<std::unique_ptr<TPart>> Children;
    };

    // Parts kept below one drawing at most; the rest is dropped with a warning.
    static constexpr int32_t MaxParts = 10000;

    void Clear() override;
    // "Holds anything" means that a drawing part was read.
    bool HasContent() override { return loaded_; }
    // Reads the drawing part; the images below it must be in the graphics store already, which
    // the document keeps for its saves.
    void LoadFromStream(TStream& stream, TXssGraphicManager& graphics) override;
    void SaveToStream(TStream& stream, TOPC_XLSX& package, TOPCItem& part) override;

    // Where a picture is placed: the cell of each corner and the offset into it, in EMU.
    struct TPlace {
        int32_t FromCol = 0, FromColOff = 0, FromRow = 0, FromRowOff = 0;
        int32_t ToCol = 0, ToColOff = 0, ToRow = 0, ToRowOff = 0;
    };
    // Adds a picture over two cell anchors, its image (name "x.png", type "png") going into the
    // graphics store; a drawing part is made when the sheet had none.
    void AddPicture(const std::string& name, const std::string& type, const std::vector<std::uint8_t>& bytes,
                    const TPlace& place, TXssGraphicManager& graphics);

    TXgdSimpleDOM& Tree() { return tree_; }
    const std::vector<std::unique_ptr<TPart>>& Parts() const { return parts_; }

private:
    void KeepChildren(TOPCItem& item, std::vector<std::unique_ptr<TPart>>& into,
                      std::vector<std::string>& path, TXssGraphicManager& graphics, bool top);
    // Takes out every anchor that names a part not kept, and the whole drawing when that
    // leaves it empty.
    void DropLostAnchors();
    void WriteChildren(TOPC_XLSX& package, TOPCItem& parent, const std::vector<std::unique_ptr<TPart>>& parts,
                       bool top);

    TXgdSimpleDOM tree_;
    std::vector<std::unique_ptr<TPart>> parts_;
    bool loaded_ = false;
    TXssGraphicManager* graphics_ = nullptr;  // the images' store, from the read
    int32_t kept_ = 0;
    std::string readName_;          // the drawing part read, lower case
    TOPCItem* writing_ = nullptr;  // the drawing part being written
    // The ids of the drawing's own relationships: as read, as written by the last save.
    std::vector<std::pair<std::string, std::string>> renamed_;
};

}  // namespace qm
