/*
 * Compiles the text of defined names into formula tokens, sorts the names by what those tokens
 * refer to, and turns them back into text. CompileAll fills in missing tokens and hands the name
 * to Classify, whose RefKind decides the branch that GetContent and AdjustSheets take: kinds 1 and
 * 2 work from RefSheet and RefArea, kind 0 from the tokens. A name that does not compile skips
 * Classify and keeps its text.
 */
#include "excel/model/XLSNames.h"

#include <vector>

#include "excel/model/XLSEncodeFmla.h"
#include "excel/model/XLSFormula.h"
#include "excel/model/XssManager.h"

namespace qm {

namespace {

// Warning of a defined name kept as text.
constexpr int32_t kWarnName = 6102;

}  // namespace

std::string TXLSName::GetContent() const {
    switch (RefKind) {
        case 1:
        case 2: {
            TXssDataWorksheets& sheets = Owner->Manager.Worksheets();
            if (RefSheet < 0 || RefSheet >= sheets.Count()) return "#REF!";
            std::string text = sheets.GetItems(RefSheet)->GetQuotedName() + "!";
            const auto& a = RefArea;
            if (RefKind == 1) {
                // The column carries a flag in bit 15 and the row one in bit 31. Col1 0x8002 with
                // Row1 0x80000004 gives column 2 and row 4, both flags set.
                const std::uint32_t col = static_cast<std::uint32_t>(a.Col1), row = static_cast<std::uint32_t>(a.Row1);
                return text + XssUtils::ColRowToRefStrAbs(static_cast<int32_t>(col & 0x3FFF),
                                                          static_cast<int32_t>(row & 0xFFFFF), (col & 0x8000) != 0,
                                                          (row & 0x80000000u) != 0);
            }
            return text + XssUtils::PackedAreaToRefStr(static_cast<std::uint32_t>(a.Col1), static_cast<std::uint32_t>(a.Row1),
                                                       static_cast<std::uint32_t>(a.Col2), static_cast<std::uint32_t>(a.Row2));
        }
        case 3: return "#REF!";
        default:
            if (PtgsData.empty()) return Content;
            return Owner->Formulas.DecodeFormula(nullptr, localSheetId < 0 ? 0 : localSheetId, PtgsData.data(),
                                                 static_cast<int32_t>(PtgsData.size()), false);
    }
}

void TXLSNames::Classify(TXssDefinedName& name) {
    TNameArea area;
    const int32_t kind =
        XLSEncodeFmla::NameTokensToArea(BiffNames, name.Ptgs(), name.PtgsSize(), area);
    // Kind 0 leaves RefSheet and RefArea at their former values, so RefKind must be checked before
    // they are used.
    name.RefKind = static_cast<std::uint8_t>(kind);
    if (kind == 1 || kind == 2) {
        name.RefSheet = area.Sheet;
        name.RefArea.Row1 = area.Row1;
        name.RefArea.Row2 = area.Row2;
        name.RefArea.Col1 = area.Col1;
        name.RefArea.Col2 = area.Col2;
    } else if (kind == 3) {
        name.RefSheet = -1;
    }
}

void TXLSNames::CompileAll() {
    for (int32_t i = 0; i < Count(); ++i) {
        TXssDefinedName& name = *GetItems(i);
        if (name.Deleted) continue;
        if (name.PtgsData.empty() && !name.Content.empty()) {
            std::vector<std::uint8_t> ptgs;
            int32_t size = 0;
            // Cleared first, so that the check after encoding sees a failure of this name and not
            // an earlier one.
            Manager.Errors->LastError = 0;
            try {
                size = Formulas.EncodeFormula(name.Content, ptgs, -1);
            } catch (const std::exception& e) {
                Manager.Errors->Warning("\"" + name.name + "\": " + e.what(), kWarnName);
                continue;
            }
            // A collecting error manager lists the failure instead of raising it.
            if (size <= 0 || Manager.Errors->LastError != 0) {
                // Reset again so that the failure does not outlive this name.
                Manager.Errors->LastError = 0;
                Manager.Errors->Warning("\"" + name.name + "\"", kWarnName);
                continue;
            }
            name.SetPtgs(ptgs.data(), size);
        }
        Classify(name);
    }
}

void TXLSNames::AdjustSheets(int32_t index, int32_t delta) {
    for (int32_t i = 0; i < Count(); ++i) {
        TXssDefinedName& name = *GetItems(i);
        if (name.Deleted) continue;
        if (delta < 0) {
            // With index 2 and delta -2, names local to sheets 2 and 3 are deleted and one local
            // to sheet 4 becomes local to 2.
            const int32_t count = -delta;
            if (name.localSheetId >= index && name.localSheetId < index + count) {
                MarkDeleted(i);
                continue;
            }
            // A name local to a later sheet moves with its sheet.
            if (name.localSheetId >= index + count) name.localSheetId -= count;
        } else if (name.localSheetId >= index) {
            name.localSheetId += delta;
        }
        if (name.RefKind == 0) {
            if (!name.PtgsData.empty()) {
                XLSFormula::AdjustSheetRefs(name.PtgsData.data(), name.PtgsSize(), index, delta);
            }
        } else if ((name.RefKind == 1 || name.RefKind == 2) && name.RefSheet >= index) {
            // index - delta is the first sheet behind the deleted ones: with index 2 and delta -2,
            // a reference to sheet 3 is lost and one to sheet 4 becomes 2.
            if (delta < 0 && name.RefSheet < index - delta) {
                name.RefSheet = -1;
                name.RefKind = 3;
            } else {
                name.RefSheet += delta;
                // An insertion can push a reference out of range too: sheet 254 moved by 1 ends as
                // "#REF!".
                if (name.RefSheet < 0 || name.RefSheet > 254) {
                    name.RefSheet = -1;
                    name.RefKind = 3;
                }
            }
        }
    }
    Changed();
}

}  // namespace qm
