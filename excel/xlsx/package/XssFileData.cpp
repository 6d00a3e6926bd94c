/*
 * Carries the parts of an .xlsx package that nothing else interpreted from reading to writing,
 * along with its content types and document properties. On reading, BeginRead opens the package,
 * AddSheetId registers each sheet, and SaveUnreadParts then moves the unread parts into lists for
 * the package, the workbook or a sheet, nested where one kept part lies below another. On writing,
 * BeginWrite comes first, WriteSheetParts follows for the sheets, and EndWrite adds the remaining
 * parts and closes the package. The pivot holders and the fixed texts for new workbooks are
 * separate from that path.
 */
#include "excel/xlsx/package/XssFileData.h"

#include <algorithm>
#include <map>

namespace qm {

namespace {

constexpr const char* kExtendedPropertiesNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr const char* kVariantTypesNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";

// The texts below are written with LF for reading here; their lines end in CR alone.
std::string WithCarriageReturns(std::string_view text) {
    // One character replaces one, so the length stays the same. XML parsers read a lone CR as a
    // line end.
    std::string out(text);
    std::replace(out.begin(), out.end(), '\n', '\r');
    return out;
}

// Decides which unread parts survive a save. The bytes must be present, because WriteParts uses
// them without a test. The last condition matches a prefix: printerSettings1.bin is dropped, while
// a name that merely contains the word further on is kept.
bool Kept(const TOPCItem& item) {
    const std::string& name = item.FileName;
    return item.Internal && item.Bytes && name != "calcChain.xml" && name != "app.xml" &&
           name.rfind("printerSettings", 0) != 0;
}

// The XML declaration has to be the very first thing in the document, so the text starts right
// after the opening parenthesis, without a line break.
const char* const kCoreProperties = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <dc:creator></dc:creator>
  <cp:lastModifiedBy></cp:lastModifiedBy>
  <dcterms:created xsi:type="dcterms:W3CDTF">2000-01-01T12:00:00Z</dcterms:created>
  <dcterms:modified xsi:type="dcterms:W3CDTF">2000-01-01T12:00:00Z</dcterms:modified>
</cp:coreProperties>)";

// The per-script typefaces of the theme's major (m) and minor fonts; "" where both use the
// same face.
struct TScriptFont {
    const char* script;
    const char* major;
    const char* minor;
};
// The order here is the order in both font lists. The first four names are spelled as UTF-8 bytes,
// matching the encoding the theme declares, whatever character set the compiler assumes.
const TScriptFont kScriptFonts[] = {
    {"Jpan", "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", ""},
    {"Hang", "\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95", ""},
    {"Hans", "\xE5\xAE\x8B\xE4\xBD\x93", ""},
    {"Hant", "\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", ""},
    {"Arab", "Times New Roman", "Arial"},
    {"Hebr", "Times New Roman", "Arial"},
    {"Thai", "Tahoma", ""},
    {"Ethi", "Nyala", ""},
    {"Beng", "Vrinda", ""},
    {"Gujr", "Shruti", ""},
    {"Khmr", "MoolBoran", "DaunPenh"},
    {"Knda", "Tunga", ""},
    {"Guru", "Raavi", ""},
    {"Cans", "Euphemia", ""},
    {"Cher", "Plantagenet Cherokee", ""},
    {"Yiii", "Microsoft Yi Baiti", ""},
    {"Tibt", "Microsoft Himalaya", ""},
    {"Thaa", "MV Boli", ""},
    {"Deva", "Mangal", ""},
    {"Telu", "Gautami", ""},
    {"Taml", "Latha", ""},
    {"Syrc", "Estrangelo Edessa", ""},
    {"Orya", "Kalinga", ""},
    {"Mlym", "Kartika", ""},
    {"Laoo", "DokChampa", ""},
    {"Sinh", "Iskoola Pota", ""},
    {"Mong", "Mongolian Baiti", ""},
    {"Viet", "Times New Roman", "Arial"},
    {"Uigh", "Microsoft Uighur", ""},
};

// Builds one font element of the theme; tag names both its start and its end. The names go in
// unescaped, so they must not hold XML special characters.
std::string FontList(const char* tag, const char* latin, bool major) {
    std::string out = "\t\t\t<a:" + std::string(tag) + ">\n\t\t\t\t<a:latin typeface=\"" + latin +
                      "\"/>\n\t\t\t\t<a:ea typeface=\"\"/>\n\t\t\t\t<a:cs typeface=\"\"/>\n";
    // An empty minor name falls back to the major one: for the minor list Khmr gives DaunPenh, but
    // Thai gives Tahoma, the same as in the major list.
    for (const TScriptFont& f : kScriptFonts)
        out += "\t\t\t\t<a:font script=\"" + std::string(f.script) + "\" typeface=\"" +
               (major || !*f.minor ? f.major : f.minor) + "\"/>\n";
    return out + "\t\t\t</a:" + tag + ">\n";
}

// Ends with a:fontScheme, a:themeElements and a:theme still open; DefaultTheme puts the two font
// lists in at this point.
const char* const kThemeHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme">
	<a:themeElements>
		<a:clrScheme name="Office">
			<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>
			<a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>
			<a:dk2><a:srgbClr val="1F497D"/></a:dk2>
			<a:lt2><a:srgbClr val="EEECE1"/></a:lt2>
			<a:accent1><a:srgbClr val="4F81BD"/></a:accent1>
			<a:accent2><a:srgbClr val="C0504D"/></a:accent2>
			<a:accent3><a:srgbClr val="9BBB59"/></a:accent3>
			<a:accent4><a:srgbClr val="8064A2"/></a:accent4>
			<a:accent5><a:srgbClr val="4BACC6"/></a:accent5>
			<a:accent6><a:srgbClr val="F79646"/></a:accent6>
			<a:hlink><a:srgbClr val="0000FF"/></a:hlink>
			<a:folHlink><a:srgbClr val="800080"/></a:folHlink>
		</a:clrScheme>
		<a:fontScheme name="Office">
)";

// Starts by closing the a:fontScheme that kThemeHead opened, so the two texts must be changed
// together.
const char* const kThemeTail = R"(		</a:fontScheme>
		<a:fmtScheme name="Office">
			<a:fillStyleLst>
				<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>
				<a:gradFill rotWithShape="1">
					<a:gsLst>
						<a:gs pos="0"><a:schemeClr val="phClr"><a:tint val="50000"/><a:satMod val="300000"/></a:schemeClr></a:gs>
						<a:gs pos="35000"><a:schemeClr val="phClr"><a:tint val="37000"/><a:satMod val="300000"/></a:schemeClr></a:gs>
						<a:gs pos="100000"><a:schemeClr val="phClr"><a:tint val="15000"/><a:satMod val="350000"/></a:schemeClr></a:gs>
					</a:gsLst>
					<a:lin ang="16200000" scaled="1"/>
				</a:gradFill>
				<a:gradFill rotWithShape="1">
					<a:gsLst>
						<a:gs pos="0"><a:schemeClr val="phClr"><a:shade val="51000"/><a:satMod val="130000"/></a:schemeClr></a:gs>
						<a:gs pos="80000"><a:schemeClr val="phClr"><a:shade val="93000"/><a:satMod val="130000"/></a:schemeClr></a:gs>
						<a:gs pos="100000"><a:schemeClr val="phClr"><a:shade val="94000"/><a:satMod val="135000"/></a:schemeClr></a:gs>
					</a:gsLst>
					<a:lin ang="16200000" scaled="0"/>
				</a:gradFill>
			</a:fillStyleLst>
			<a:lnStyleLst>
				<a:ln w="9525" cap="flat" cmpd="sng" algn="ctr">
					<a:solidFill><a:schemeClr val="phClr"><a:shade val="95000"/><a:satMod val="105000"/></a:schemeClr></a:solidFill>
					<a:prstDash val="solid"/>
				</a:ln>
				<a:ln w="25400" cap="flat" cmpd="sng" algn="ctr">
					<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>
					<a:prstDash val="solid"/>
				</a:ln>
				<a:ln w="38100" cap="flat" cmpd="sng" algn="ctr">
					<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>
					<a:prstDash val="solid"/>
				</a:ln>
			</a:lnStyleLst>
			<a:effectStyleLst>
				<a:effectStyle>
					<a:effectLst>
						<a:outerShdw blurRad="40000" dist="20000" dir="5400000" rotWithShape="0">
							<a:srgbClr val="000000"><a:alpha val="38000"/></a:srgbClr>
						</a:outerShdw>
					</a:effectLst>
				</a:effectStyle>
				<a:effectStyle>
					<a:effectLst>
						<a:outerShdw blurRad="40000" dist="23000" dir="5400000" rotWithShape="0">
							<a:srgbClr val="000000"><a:alpha val="35000"/></a:srgbClr>
						</a:outerShdw>
					</a:effectLst>
				</a:effectStyle>
				<a:effectStyle>
					<a:effectLst>
						<a:outerShdw blurRad="40000" dist="23000" dir="5400000" rotWithShape="0">
							<a:srgbClr val="000000"><a:alpha val="35000"/></a:srgbClr>
						</a:outerShdw>
					</a:effectLst>
					<a:scene3d>
						<a:camera prst="orthographicFront"><a:rot lat="0" lon="0" rev="0"/></a:camera>
						<a:lightRig rig="threePt" dir="t"><a:rot lat="0" lon="0" rev="1200000"/></a:lightRig>
					</a:scene3d>
					<a:sp3d><a:bevelT w="63500" h="25400"/></a:sp3d>
				</a:effectStyle>
			</a:effectStyleLst>
			<a:bgFillStyleLst>
				<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>
				<a:gradFill rotWithShape="1">
					<a:gsLst>
						<a:gs pos="0"><a:schemeClr val="phClr"><a:tint val="40000"/><a:satMod val="350000"/></a:schemeClr></a:gs>
						<a:gs pos="40000"><a:schemeClr val="phClr"><a:tint val="45000"/><a:shade val="99000"/><a:satMod val="350000"/></a:schemeClr></a:gs>
						<a:gs pos="100000"><a:schemeClr val="phClr"><a:shade val="20000"/><a:satMod val="255000"/></a:schemeClr></a:gs>
					</a:gsLst>
					<a:path path="circle"><a:fillToRect l="50000" t="-80000" r="50000" b="180000"/></a:path>
				</a:gradFill>
				<a:gradFill rotWithShape="1">
					<a:gsLst>
						<a:gs pos="0"><a:schemeClr val="phClr"><a:tint val="80000"/><a:satMod val="300000"/></a:schemeClr></a:gs>
						<a:gs pos="100000"><a:schemeClr val="phClr"><a:shade val="30000"/><a:satMod val="200000"/></a:schemeClr></a:gs>
					</a:gsLst>
					<a:path path="circle"><a:fillToRect l="50000" t="50000" r="50000" b="50000"/></a:path>
				</a:gradFill>
			</a:bgFillStyleLst>
		</a:fmtScheme>
	</a:themeElements>
	<a:objectDefaults/>
	<a:extraClrSchemeLst/>
</a:theme>)";

}  // namespace

// ---- kept parts ----

TXLSSavedFileData::TXLSSavedFileData(std::string type, std::string target, std::string contentType,
                                     std::unique_ptr<TMemoryStream> bytes)
    : Type(std::move(type)), Target(std::move(target)), ContentType(std::move(contentType)), Bytes(std::move(bytes)),
      Children(std::make_unique<TXLSSavedFileDataList>()) {}

// Defined here because the header only declares the child list type ahead of this class, and the
// unique_ptr needs the full type to delete it.
TXLSSavedFileData::~TXLSSavedFileData() = default;

// The pointer returned stays valid while the list grows, since the vector moves only the owning
// pointers and not the parts. SaveUnreadParts relies on this when it keeps such pointers in its
// map. Clear ends their life.
TXLSSavedFileData* TXLSSavedFileDataList::Add(std::string_view type, std::string_view target,
                                              std::string_view contentType, std::unique_ptr<TMemoryStream> bytes) {
    items_.push_back(std::make_unique<TXLSSavedFileData>(std::string(type), std::string(target),
                                                         std::string(contentType), std::move(bytes)));
    return items_.back().get();
}

// Looks at this list only, not at the children of its parts, and gives the first match when
// several share the type.
TXLSSavedFileData* TXLSSavedFileDataList::FindByType(std::string_view type) const {
    for (const auto& item : items_)
        if (item->Type == type) return item.get();
    return nullptr;
}

TXLSSavedFileData* TXLSSavedFileDataList::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

// ---- pivot holders ----

TXLSPivotCacheDefinition* TXLSPivotCacheDefinitions::Add() {
    auto definition = std::make_unique<TXLSPivotCacheDefinition>();
    // Taken before the move, which leaves definition empty.
    TXLSPivotCacheDefinition* raw = definition.get();
    TIndexObjectList::Add(std::move(definition));
    return raw;
}

// Empty slots are skipped and the first match wins. A definition just added has CacheId 0, so it
// answers to 0 until its Id is set.
TXLSPivotCacheDefinition* TXLSPivotCacheDefinitions::FindByCacheId(int32_t id) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (auto* d = GetItems(i); d && d->CacheId == id) return d;
    return nullptr;
}

TXLSPivotCacheDefinition* TXLSPivotCacheDefinitions::GetItems(int32_t index) const {
    // The cast is unchecked: the list must hold nothing but TXLSPivotCacheDefinition objects, as
    // Add puts there.
    return static_cast<TXLSPivotCacheDefinition*>(TIndexObjectList::GetItems(index));
}

// The new table has no cache definition yet. Whoever sets CacheDefinition also has to call
// AddReference on it, as nothing here counts the use.
TXLSPivotTable* TXLSPivotTables::Add() {
    items_.push_back(std::make_unique<TXLSPivotTable>());
    return items_.back().get();
}

TXLSPivotTable* TXLSPivotTables::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

// ---- file data ----

const std::string& TXssFileData::DefaultCoreProperties() {
    // Built on the first call and kept until the program ends, so the reference can be held on to.
    static const std::string text = WithCarriageReturns(kCoreProperties);
    return text;
}

const std::string& TXssFileData::DefaultTheme() {
    // The major font list has to come before the minor one, as the theme schema fixes their order.
    static const std::string text = WithCarriageReturns(std::string(kThemeHead) + FontList("majorFont", "Cambria", true) +
                                                        FontList("minorFont", "Calibri", false) + kThemeTail);
    return text;
}

// SetDefaults writes through appProperties_, so the object has to exist before that call.
TXssFileData::TXssFileData() {
    contentTypes_ = std::make_unique<TXGDDocContentType>();
    appProperties_ = std::make_unique<TXGDDocDocPropsApp>();
    SetDefaults();
}

TXssFileData::~TXssFileData() = default;

void TXssFileData::SetDefaults() {
    // Emptied first, because this runs again on each Clear and the namespaces are added anew.
    appProperties_->Root.Clear();
    appProperties_->Root.RootAttributes.AddNameValue("xmlns", kExtendedPropertiesNamespace);
    appProperties_->Root.RootAttributes.AddNameValue("xmlns:vt", kVariantTypesNamespace);
    // Every new or cleared book starts from these: parsed once, copied after.
    static TXgdSimpleDOM defaults;
    // The comma expression does the parsing and then yields true, which lets the one-time
    // initialization of a static variable guard the load, even with several threads.
    static const bool parsed = (defaults.LoadFromString(DefaultCoreProperties()), true);
    (void)parsed;
    coreProperties_.Assign(defaults);
}

// An index out of range gives nullptr here rather than an error, unlike GetItems. WriteSheetParts
// depends on it for sheets that were added after reading and so have no entry.
TXLSSavedFileDataSheet* TXssFileData::SheetParts(int32_t index) const {
    if (index < 0 || index >= SheetCount()) return nullptr;
    return sheets_[static_cast<std::size_t>(index)].second.get();
}

// Drops the sheet Ids together with their parts, so the next read has to register its sheets
// again.
void TXssFileData::Clear() {
    packageParts_.Clear();
    workbookParts_.Clear();
    sheets_.clear();
    package_.Reset();
    workbookContentType_.clear();
    SetDefaults();
}

// Does not empty the kept lists or the sheet Ids; Clear does that, and belongs before reading
// another book into the same object.
void TXssFileData::BeginRead(TStream& stream) {
    package_.OpenRead(stream);
    workbookContentType_ = package_.ReadContentType(package_.Workbook()->GetFullName());
    // A new object, so that entries of a package read earlier do not mix with this one's.
    contentTypes_ = std::make_unique<TXGDDocContentType>();
    if (std::unique_ptr<TStream> types = package_.OpenContentTypesStream()) {
        // Tested before parsing, so an oversized part is refused before it is loaded into the
        // tree. A part of exactly the limit still passes.
        if (types->GetSize() > TOPCContainer::MaxPartInMemory)
            throw Exception("Package part \"[Content_Types].xml\" is larger than 256 MiB");
        contentTypes_->LoadFromStream(*types);
    }
    // Without a core properties part, coreProperties_ keeps what it held, which after construction
    // or Clear is the default text.
    if (std::unique_ptr<TStream> core = package_.OpenCoreProperties()) {
        if (core->GetSize() > TOPCContainer::MaxPartInMemory)
            throw Exception("Package part \"docProps/core.xml\" is larger than 256 MiB");
        coreProperties_.Parse(*core);
    }
}

// The order of the calls gives the index that SheetParts and WriteSheetParts take. The second
// member stays null until SaveUnreadParts finds something to keep for the sheet.
void TXssFileData::AddSheetId(std::string_view id) {
    sheets_.emplace_back(std::string(id), nullptr);
}

// Sorts each kept part into a list by its parent: a part kept earlier in this loop, a worksheet,
// the workbook, or anything else. Run it after the sheets are registered and after the readers
// have taken their parts, because what is still unread by then is what gets kept.
void TXssFileData::SaveUnreadParts(const TOPCContainer::TLeftOutEvent& leftOut) {
    TOPCItemList unread;
    package_.CollectUnreadItems(unread, leftOut);
    // The kept parts by their item, so that a part below another kept part goes under it.
    std::map<const TOPCItem*, TXLSSavedFileData*> saved;
    for (TOPCItem* item : unread) {
        // A dropped part does not enter saved, so a kept part below it is not nested and falls to
        // the branches further down.
        if (!Kept(*item)) continue;
        const TOPCItem* parent = item->Parent;
        TXLSSavedFileDataList* list = nullptr;
        std::string target = item->GetTarget();
        // Tested before the parent's type, so nesting wins. It works only for a parent that came
        // earlier in unread.
        if (const auto it = saved.find(parent); it != saved.end()) {
            list = it->second->Children.get();
        } else if (parent->Type == TOPC_XLSX::R_worksheet) {
            const std::string id = parent->GetId();
            // Matched by the worksheet's relationship Id and not by its file name. If an Id was
            // registered twice, the first entry gets the parts.
            auto sheet = std::find_if(sheets_.begin(), sheets_.end(), [&](const auto& s) { return s.first == id; });
            if (sheet == sheets_.end()) throw Exception("Unknown OPC sheet id \"" + id + "\"");
            // Created on the first kept part only, so a sheet without one still yields nullptr
            // from SheetParts.
            if (!sheet->second) sheet->second = std::make_unique<TXLSSavedFileDataSheet>();
            // Tables have a list of their own, which WriteSheetParts writes after the other parts.
            list = item->Type == TOPC_XLSX::R_table ? &sheet->second->Tables : &sheet->second->Others;
        } else if (parent->Type == TOPC_XLSX::R_officeDocument) {
            list = &workbookParts_;
        } else {
            // A part directly below the root keeps its relative target. Deeper ones are rewritten
            // from the root, as their old parent is no longer the base: the full name
            // xl/media/image1.png becomes /xl/media/image1.png.
            list = &packageParts_;
            // Below a part that another owner writes: kept at its own name from the root.
            if (parent->Parent) target = "/" + item->GetFullName();
        }
        // Moves the bytes out of the package item, which has none afterwards; the kept part is now
        // their only owner.
        TXLSSavedFileData* data = list->Add(item->Type, target, item->ContentType, std::move(item->Bytes));
        data->Id = item->GetId();
        // Entered at once, so that parts below this one later in the loop find it.
        saved[item] = data;
    }
}

// The package object that served for reading is reset and used again for writing. The kept parts
// and workbookContentType_ are held outside it and survive.
void TXssFileData::BeginWrite(TStream& stream) {
    package_.Reset();
    package_.OpenWrite(stream);
    TMemoryStream core;
    coreProperties_.SaveToStream(core);
    // Saving leaves the position at the end, so the stream is rewound before it is handed over.
    core.SetPosition(0);
    package_.AddCoreProperties(core);
}

// Writes the list depth first: each part, then its children with the new item as their parent.
void TXssFileData::WriteParts(TXLSSavedFileDataList& list, TOPCItem& parent) {
    for (int32_t i = 0; i < list.Count(); ++i) {
        TXLSSavedFileData& part = *list.GetItems(i);
        // Added before the test below, since the full name comes from the item. When the part
        // exists already, its bytes and its whole subtree of kept children are skipped.
        TOPCItem* item = package_.AddItem(parent, part.Type, part.Target, part.ContentType, part.Id);
        // A part the writer has written already keeps the writer's version.
        if (package_.HasPart(item->GetFullName())) continue;
        // Rewound each time, as the bytes stay in the list and an earlier save leaves the position
        // at their end.
        part.Bytes->SetPosition(0);
        package_.WriteItem(*item, *part.Bytes);
        // Closed before the recursion, so that a part and its children are never open together.
        package_.CloseItem(*item);
        WriteParts(*part.Children, *item);
    }
}

// The index counts sheets in the order they were registered on reading. Call it between BeginWrite
// and EndWrite, while the package is open.
void TXssFileData::WriteSheetParts(int32_t index, TOPCItem& sheetItem) {
    TXLSSavedFileDataSheet* sheet = SheetParts(index);
    if (!sheet) return;
    WriteParts(sheet->Others, sheetItem);
    WriteParts(sheet->Tables, sheetItem);
}

void TXssFileData::EndWrite() {
    // A kept theme sits directly in the workbook list and is written with it below; the default
    // goes in only when there is none, so the workbook does not get two.
    if (!workbookParts_.FindByType(TOPC_XLSX::R_theme)) {
        TMemoryStream theme;
        theme.WriteBuffer(DefaultTheme().data(), static_cast<int64_t>(DefaultTheme().size()));
        theme.SetPosition(0);
        package_.AddTheme(theme, 1);
    }
    WriteParts(packageParts_, package_.Root());
    // Kept workbook parts need the workbook item as their parent; if none was added to the
    // package, they are left out.
    if (package_.Workbook()) WriteParts(workbookParts_, *package_.Workbook());
    // Comes last: after this the package takes no more parts, so sheets and their kept parts must
    // be written before EndWrite.
    package_.Close();
}

}  // namespace qm
