/*
 * Saves the workbook model part by part into a package, with one shared document whose element
 * objects are filled, written and cleared in turn. Save fixes the order: the workbook part is
 * opened first, then come properties, styles, sheets and shared strings, and the workbook's
 * content is written last. Long lists are pulled by the elements through events that hand over one
 * item per call. Shared strings and defined names use the same cursor, StreamIndex and
 * StreamCount, so each must set it before saving and the two must not run at the same time.
 */
#include "excel/xlsx/XLSWriteXLSX.h"

#include "excel/model/XLSFormula.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssManager.h"
#include "excel/xlsx/XLSModelCopy.h"
#include "excel/xlsx/XLSWriteSheetData.h"
#include "excel/xlsx/package/XssFileData.h"
#include "excel/xlsx/package/xgdPUtils.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"

namespace qm {

using namespace qm::xlsx;

namespace {

// The array separator of the manager set to "," while names are rendered, whatever it was.
struct TArraySeparator {
    TXssManager& manager;
    char saved;
    explicit TArraySeparator(TXssManager& m) : manager(m), saved(m.ArrayColSeparator) { m.ArrayColSeparator = ','; }
    // Restoring in the destructor also covers an exception thrown while a name is rendered.
    ~TArraySeparator() { manager.ArrayColSeparator = saved; }
};

}  // namespace

TXLSWriteXLSX::TXLSWriteXLSX(TXssManager& manager, TXLSFormulaHandler& formulaHandler)
    : Manager(manager), FormulaHandler(formulaHandler), Document(std::make_unique<TXGDDocXLSX>()) {
    TCT_Worksheet& ws = Document->GetWorksheet();
    // Both handlers capture this and stay installed as long as the document lives, so the writer
    // must stay at one address; its copy operations are deleted.
    ws.hyperlinks.OnWriteHyperlink = [this](TCT_Hyperlink* h, bool& more) { NextHyperlink(h, more); };
    ws.mergeCells.OnWriteMergeCell = [this](TCT_MergeCell* m, bool& more) { NextMergedCell(m, more); };
}

TXLSWriteXLSX::~TXLSWriteXLSX() = default;

// The root is shared by the parts, so its declarations are cleared and set again before each part;
// otherwise the previous part's would be written too.
void TXLSWriteXLSX::SetRootNamespaces(bool rel) {
    Document->Root.Namespaces.Clear();
    Document->Root.Namespaces.AddNameValue("xmlns", xlsx::TXGDDocBase::MainNamespace);
    if (rel) Document->Root.Namespaces.AddNameValue("xmlns:r", xlsx::TXGDDocBase::RelNamespace);
}

void TXLSWriteXLSX::SaveToStream(TStream& stream) {
    TXssFileData& data = Manager.FileData();
    // Cell, string and comment texts keep a CR as CR.
    Document->Writer.EscapeCR = true;
    try {
        Save(stream);
    } catch (...) {
        // The package must not write to the caller's stream later, when it may be gone.
        data.Package().Abandon();
        // The exception still reaches the caller; abandoning the package only ends its use of the
        // stream.
        throw;
    }
}

// The result keeps the kind that was read and adds macros when the package has them. A template
// read with macros true becomes a macro-enabled template, a macro-enabled workbook stays one even
// with macros false, and an empty type without macros gives the empty result that stands for the
// plain workbook.
std::string_view TXLSWriteXLSX::WorkbookContentType(std::string_view read, bool macros) {
    // A template or a macro workbook stays one, so that its file name still fits what it holds.
    const bool isTemplate = read == TemplateContentType || read == MacroTemplateContentType;
    const bool wasMacro = read == MacroEnabledContentType || read == MacroTemplateContentType;
    if (isTemplate) return macros || wasMacro ? MacroTemplateContentType : TemplateContentType;
    return macros || wasMacro ? MacroEnabledContentType : std::string_view();
}

// The steps depend on their order. BeginWrite must come before any part is added and EndWrite
// after the last one. Shared strings follow the sheets, so that strings entering the table while
// sheets are written are still included.
void TXLSWriteXLSX::Save(TStream& stream) {
    TXssFileData& data = Manager.FileData();
    data.BeginWrite(stream);
    // A package that keeps a macro project stays macro-enabled: the plain type would make the
    // project a part no spreadsheet program accepts.
    const bool macros = data.WorkbookParts().FindByType(VbaProjectRelationship) != nullptr;
    data.Package().AddWorkbook(WorkbookContentType(data.WorkbookContentType(), macros));
    WriteAppProperties();
    WriteStyles();
    TXssDataWorksheets& sheets = Manager.Worksheets();
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        TXssDataWorksheet& sheet = *sheets.GetItems(i);
        if (sheet.IsChartSheet)
            WriteChartsheet(sheet);
        else
            WriteWorksheet(sheet);
    }
    // No sheet is being written from here on, so the pointers are dropped before the workbook-wide
    // parts.
    CurrentSheet = nullptr;
    CurrentSheetPart = nullptr;
    WriteSharedStrings();
    WriteConnections();
    WriteWorkbook();
    data.EndWrite();
}

// ---- application properties ----

void TXLSWriteXLSX::WriteAppProperties() {
    using namespace xgdParseDocPropsApp;
    // This document belongs to the file data and outlives the save, so what it already holds is
    // kept unless it is replaced here.
    TXGDDocDocPropsApp& doc = Manager.FileData().AppProperties();
    TCT_Properties& p = doc.GetProperties();
    p.Application = "Microsoft Excel";
    p.AppVersion = "12.000";
    const int32_t count = Manager.Worksheets().Count();
    TCT_Vector& pairs = p.HeadingPairs.Vector;
    pairs.baseType = stvbtVariant;
    // The size counts variants, not pairs: one heading and its number make 2. With three sheets
    // the heading part has size 2 and holds the number 3, and the titles vector has size 3.
    pairs.size = 2;
    TCT_VariantXgdList& variants = pairs.CreateVariants();
    variants.Add()->Lpstr = "Worksheets";
    variants.Add()->I4 = count;
    TCT_Vector& titles = p.TitlesOfParts.Vector;
    titles.baseType = stvbtLpstr;
    titles.size = count;
    // Titles from an earlier read or save would otherwise stay in front of the current ones and no
    // longer match the size.
    titles.Lpstr.Clear();
    for (int32_t i = 0; i < count; ++i) titles.Lpstr.Add(Manager.Worksheets().GetItems(i)->Name);
    TMemoryStream stream;
    doc.SaveToStream(stream);
    stream.SetPosition(0);
    Manager.FileData().Package().AddAppProperties(stream);
}

// ---- colours, fonts and rich text ----

void TXLSWriteXLSX::CopyColor(const TXssColor& color, TCT_Color& element) {
    // The colour type selects the one attribute that is written. An unassigned colour sets none of
    // them, and only its tint is copied.
    switch (color.ColorType) {
        case xcctAuto: element.auto_ = true; break;
        case xcctIndexed: element.indexed = color.Index; break;
        case xcctRGB: element.rgb = static_cast<int64_t>(color.ARGB); break;
        case xcctTheme: element.theme = color.Index; break;
        default: break;
    }
    element.tint = color.Tint;
}

void TXLSWriteXLSX::CopyFont(const TXssFont& font, TCT_Font& element) {
    ToElement(font, element);
    CopyColor(font.GetColor(), element.color);
}

// Same steps as CopyFont, but for the run properties inside rich text, which are a different
// element type.
void TXLSWriteXLSX::CopyRunFont(const TXssFont& font, TCT_RPrElt& element) {
    ToElement(font, element);
    CopyColor(font.GetColor(), element.color);
}

// Cuts UTF-8 text at run starts given in UTF-16 units. For "a€b😀c" with runs at 2 and 5, the cuts
// fall at bytes 4 and 9, giving "a€" without a font, "b😀" with the first run's and "c" with the
// second's. Runs must be in ascending order, because the walk only goes forward.
void TXLSWriteXLSX::CopyRichText(std::string_view text, const TXssFontRun* runs, int32_t runCount, TCT_Rst& element) {
    if (runCount <= 0 || !runs) {
        element.Text.assign(text);
        return;
    }
    // Run positions count UTF-16 units: walk the text once, cutting at each start.
    std::size_t pos = 0;
    int32_t units = 0;
    // Moves to the target and returns the byte offset there. A target already passed returns the
    // current offset, one beyond the text returns its end, and one inside a surrogate pair stops
    // after the whole character.
    auto advanceTo = [&](int32_t target) {
        while (units < target && pos < text.size()) {
            const auto c = static_cast<unsigned char>(text[pos]);
            // The lead byte gives the sequence length. Only four-byte characters lie outside the
            // basic plane and take two UTF-16 units.
            const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            units += len == 4 ? 2 : 1;
            // A sequence cut off at the end of the text must not carry the offset past it, since
            // substr would then throw.
            pos = std::min(text.size(), pos + len);
        }
        return pos;
    };
    auto addPiece = [&](std::size_t from, std::size_t to, const TXssFont* font) {
        TCT_RElt* r = element.r.Add();
        r->Text.assign(text.substr(from, to - from));
        if (font) CopyRunFont(*font, r->rPr);
    };
    if (runs[0].Position > 0) addPiece(0, advanceTo(runs[0].Position), nullptr);
    for (int32_t i = 0; i < runCount; ++i) {
        // After the first run this returns the offset where the previous run ended, so the pieces
        // join without gap or overlap.
        const std::size_t from = advanceTo(runs[i].Position);
        const std::size_t to = i + 1 < runCount ? advanceTo(runs[i + 1].Position) : text.size();
        addPiece(from, std::max(from, to), runs[i].Font);
    }
}

// ---- shared strings ----

void TXLSWriteXLSX::NextSharedString(TCT_Rst& item, bool& more) {
    // At the end more is left as the caller set it; only a delivered item sets it to true.
    if (StreamIndex >= StreamCount) return;
    TXssDataSST& sst = Manager.SharedStrings();
    const TXLSString* entry = sst.GetItems(StreamIndex++);
    // Clearing removes the text and runs of an earlier string, which matters most for a freed
    // slot, where nothing is filled in afterwards.
    item.Clear();
    more = true;
    // A freed slot keeps its place: later indexes stay valid.
    if (!entry) return;
    CopyRichText(entry->Text(), TXssDataSST::GetFontRuns(entry), TXssDataSST::FontRunCount(entry), item);
}

void TXLSWriteXLSX::WriteSharedStrings() {
    TXssDataSST& sst = Manager.SharedStrings();
    // A workbook without shared strings gets no such part at all.
    if (sst.Count() == 0) return;
    TOPC_XLSX& package = Manager.FileData().Package();
    TOPCItem* part = package.AddSharedStrings();
    SetRootNamespaces(false);
    TCT_Sst& root = Document->GetSst();
    // Freed slots are counted too, since NextSharedString delivers an empty item for each of them.
    root.count = sst.Count();
    StreamCount = sst.Count();
    StreamIndex = 0;
    root.OnWriteString = [this](TCT_Rst& item, bool& more) { NextSharedString(item, more); };
    // The table holds its texts in their escaped form already.
    Document->Writer.KeepLiteralEscapes = true;
    struct TRestore {
        TXGDDocXLSX& doc;
        // The workbook part is written later by the same writer, so the flag must be reset even if
        // saving throws.
        ~TRestore() { doc.Writer.KeepLiteralEscapes = false; }
    } restore{*Document};
    // The strings go straight into the package stream, so the part is not first built up in memory
    // as the smaller ones are.
    TStream* stream = package.CreateItemStream(*part);
    Document->SaveToStream<TCT_Sst>(*stream);
    package.CloseItemStream(*part, stream);
    package.CloseItem(*part);
    root.Clear();
    // The handler is removed with its content because the cursor it reads is set anew for the
    // defined names.
    root.OnWriteString = nullptr;
}

// ---- workbook ----

void TXLSWriteXLSX::NextDefinedName(TCT_DefinedName& item, bool& more) {
    TXssDefinedNames& names = *Manager.Workbook().DefinedNames;
    while (StreamIndex < StreamCount) {
        TXssDefinedName& name = *names.GetItems(StreamIndex++);
        // Deleted names are passed over within the same call, so more stays unset only when no
        // live name is left.
        if (name.Deleted) continue;
        item.Clear();
        // Values below bnNone index the table of built-in names; the others use the name's own
        // text.
        if (name.BuiltIn < bnNone) {
            item.name = TXssDefinedName::BuiltInNames[name.BuiltIn];
        } else {
            item.name = name.name;
        }
        ToElement(name, item);
        // Only 0 to 65534 is a sheet index. Anything else, such as -1, leaves the attribute out,
        // and the name then applies to the whole workbook.
        if (name.localSheetId >= 0 && name.localSheetId <= 65534) item.localSheetId = name.localSheetId;
        {
            // The inner block limits the changed separator to rendering this one formula.
            TArraySeparator separator(Manager);
            item.Text = name.GetContent();
        }
        more = true;
        return;
    }
}

// Takes the 1-based number of the link and returns the relationship id of its new part. A separate
// document is used because the shared one is partly filled with the workbook at this point.
std::string TXLSWriteXLSX::WriteExternalLink(int32_t n) {
    TOPC_XLSX& package = Manager.FileData().Package();
    const TXssDataXLinks::TXLink& link = Manager.XLinks().Links[static_cast<std::size_t>(n - 1)];
    TOPCItem* part = package.AddExternalLink(n);
    TXGDDocXLink doc;
    TCT_ExternalLink& root = doc.GetExternalLink();
    doc.Root.Namespaces.AddNameValue("xmlns", xlsx::TXGDDocBase::MainNamespace);
    doc.Root.Namespaces.AddNameValue("xmlns:r", xlsx::TXGDDocBase::RelNamespace);
    // A link without a target still gets its part, so the numbers of the links after it do not
    // move.
    if (!link.Target.empty()) {
        TOPCItem* path = package.AddExternalLinkPath(*part, link.Target);
        root.externalBook.r_id = path->GetId();
        for (const std::string& name : link.SheetNames) root.externalBook.sheetNames.sheetName.Add()->val = name;
    }
    TMemoryStream stream;
    doc.SaveToStream(stream);
    stream.SetPosition(0);
    package.WriteItem(*part, stream);
    package.CloseItem(*part);
    return part->GetId();
}

void TXLSWriteXLSX::WriteWorkbook() {
    TXssFileData& data = Manager.FileData();
    TOPC_XLSX& package = data.Package();
    TXssDataWorkbook& book = Manager.Workbook();
    TCT_Workbook& wb = Document->GetWorkbook();
    wb.Clear();
    // The relationships namespace is needed because sheets, pivot caches and external links are
    // named by r:id.
    SetRootNamespaces(true);

    TXssDataWorksheets& sheets = Manager.Worksheets();
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        TXssDataWorksheet& sheet = *sheets.GetItems(i);
        TOPCItem* part = sheet.IsChartSheet ? package.AddChartsheet(i + 1) : package.AddWorksheet(i + 1);
        TCT_Sheet& s = *wb.sheets.sheet.Add();
        s.name = sheet.Name;
        // Sheet ids are renumbered from 1 in list order, the same number that is passed for the
        // sheet's part.
        s.sheetId = i + 1;
        XgdCopy(sheet.State, s.state);
        s.r_id = part->GetId();
    }

    for (int32_t k = 0; k < book.PivotCaches.Count(); ++k) {
        TXLSPivotCacheDefinition& def = *book.PivotCaches.GetItems(k);
        TOPCItem* part = package.AddPivotCacheDefinition(nullptr, k + 1);
        TOPCItem* records = package.AddPivotCacheRecords(*part, k + 1);
        // The definition names its records by their relationship, which is new in this package.
        if (def.Definition.Root().GetCount() > 0) {
            TXgdDOMAttributes& attributes = def.Definition.Root().GetItems(0)->Attributes;
            if (TXgdDOMAttribute* id = attributes.Find("r:id"))
                id->Value = records->GetId();
            else
                attributes.Add("r:id", records->GetId());
        }
        TStream* stream = package.CreateItemStream(*part);
        def.Definition.SaveToStream(*stream);
        package.CloseItemStream(*part, stream);
        // The bytes are kept in the model and may have been read by an earlier save, so they are
        // rewound first.
        def.Records.Bytes.SetPosition(0);
        package.WriteItem(*records, def.Records.Bytes);
        package.CloseItem(*records);
        package.CloseItem(*part);
        TCT_PivotCache& cache = *wb.pivotCaches.pivotCache.Add();
        cache.cacheId = k + 1;
        cache.r_id = part->GetId();
    }

    ToElement(book.FileVersion, wb.fileVersion);

    ToElement(book.FileSharing, wb.fileSharing);
    ToElement(book.WorkbookPr, wb.workbookPr);
    ToElement(book.WorkbookProtection, wb.workbookProtection);
    ItemsToElements(book.BookViews, wb.bookViews.workbookView);

    ToElement(book.FunctionGroups, wb.functionGroups);
    for (int32_t i = 0; i < book.FunctionGroups.Count(); ++i)
        wb.functionGroups.functionGroup.Add()->name = book.FunctionGroups.GetItems(i);

    // References are added in link order, because formulas name an external workbook by its place
    // in this list, as in [1].
    const int32_t links = static_cast<int32_t>(Manager.XLinks().Links.size());
    for (int32_t k = 0; k < links; ++k) wb.externalReferences.externalReference.Add()->r_id = WriteExternalLink(k + 1);

    TXssDefinedNames& names = *book.DefinedNames;
    if (names.Count() > 0) {
        // Asks for the enclosing element once: the cursor is 0 at the first call, and writing the
        // names moves it on, even if all of them are deleted. So the cursor must be reset before
        // saving.
        wb.OnWriteDefinedNames = [this](TCT_DefinedNames&, bool& more) { more = StreamIndex == 0; };
        StreamCount = names.Count();
        StreamIndex = 0;
        wb.definedNames.OnWriteDefinedName = [this](TCT_DefinedName& n, bool& more) { NextDefinedName(n, more); };
    } else {
        wb.OnWriteDefinedNames = nullptr;
    }

    const TXssCalcPr& c = book.CalcPr;
    ToElement(c, wb.calcPr);
    // The element's default is 0.001 as a stored single widens; the model's is the double.
    if (static_cast<float>(c.iterateDelta) != static_cast<float>(0.001)) wb.calcPr.iterateDelta = c.iterateDelta;

    // The model's "no area" is A1:A1 at 0; only a set, non-trivial area is written.
    if (book.OleSize.Row2 > 0 || book.OleSize.Col2 > 0) wb.oleSize.ref = XssUtils::AreaToRefStr(book.OleSize);

    ItemsToElements(book.CustomWorkbookViews, wb.customWorkbookViews.customWorkbookView);
    ToElement(book.SmartTagPr, wb.smartTagPr);
    ItemsToElements(book.SmartTagTypes, wb.smartTagTypes.smartTagType);
    ToElement(book.WebPublishing, wb.webPublishing);
    ItemsToElements(book.FileRecoveryPrs, wb.fileRecoveryPr);
    ItemsToElements(book.WebPublishObjects, wb.webPublishObjects.webPublishObject);

    TMemoryStream stream;
    Document->SaveToStream<TCT_Workbook>(stream);
    stream.SetPosition(0);
    // This part was added at the start of Save; only its content is supplied here, when the ids it
    // refers to are known.
    TOPCItem& part = *package.Workbook();
    package.WriteItem(part, stream);
    package.CloseItem(part);
    // The elements and handlers are dropped so that a later save with this document starts without
    // them.
    wb.Clear();
    wb.OnWriteDefinedNames = nullptr;
    wb.definedNames.OnWriteDefinedName = nullptr;
}

}  // namespace qm
