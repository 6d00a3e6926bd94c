/*
 * Implements the style tables of a workbook: number formats, cell formats, cell styles,
 * differential formats and table styles, and the style sheet that holds their lists. Cell formats
 * refer to their parts by pointer into the other lists, while a differential format owns its parts
 * outright. Each style object has a hash and an Equal: the hash narrows a comparison and may
 * collide, so Equal decides. Cell formats reuse the cached hashes of their parts, whereas
 * differential formats and table styles compute theirs afresh. Clearing the style sheet refills
 * the part lists before the cell formats, because a default cell format takes its parts from them.
 */
#include "excel/model/XssDataStyleSheet.h"

#include "excel/model/XLSMask.h"
#include "excel/model/XssXFEditor.h"
#include "foundation/UStringList.h"

namespace qm {

// The position is the format's id, so entries must not be moved or dropped: "0%" is at 9 and "@"
// at 49. Empty strings hold the place of ids without a text here. The literal at 13 is split
// because two question marks followed by a slash would form a trigraph for a backslash.
const std::array<std::string_view, 50> BuiltinNumberFormats = {
    "",           "0",          "0.00",        "#,##0",    "#,##0.00",
    "",           "",           "",            "",         "0%",
    "0.00%",      "0.00E+00",   "# ?/?",       "# ?" "?/??",  "m/d/yy",
    "d-mmm-y",    "d-mmm",      "mmmm-yy",     "h:mm AM/PM", "h:mm:ss AM/PM",
    "h:mm",       "h:mm:SS",    "m/d/yy h:mm", "",         "",
    "",           "",           "",            "",         "",
    "",           "",           "",            "",         "",
    "",           "",           "_(#,##0_);(#,##0)", "_(#,##0_);[Red](#,##0)", "_(#,##0.00_);(#,##0.00)",
    "_(#,##0.00_);[Red](#,##0.00)", "", "", "", "",
    "mm:ss",      "[h]:mm:ss",  "mm:ss.0",     "# #0.0E+0", "@",
};

namespace {

void Line(std::string& out, int32_t indent, const std::string& text) {
    out += XLSUtils::IndentStr(indent);
    out += text;
    // Lines end in a lone carriage return, without a line feed.
    out += '\r';
}

// Equal parts, where a missing part equals only a missing part.
template <typename T>
bool SameParts(const T* a, const T* b) {
    if (!a || !b) return a == b;
    return a->Equal(*b);
}

// A missing part gives 0, which leaves an XOR or a sum unchanged. With recompute set, a cached
// hash is ignored, for callers whose parts may have changed since it was taken.
int32_t PartHash(TXLSStyleObject* part, bool recompute) {
    if (!part) return 0;
    if (recompute || !part->HashValid) part->CalcHash();
    return part->Hash;
}

std::uint32_t Bool(bool b) {
    return b ? 1u : 0u;
}

}  // namespace

// ---- number formats ----

TXssNumberFormat::TXssNumberFormat(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
TXssNumberFormat::~TXssNumberFormat() = default;

void TXssNumberFormat::CalcHash() {
    Hash = static_cast<int32_t>(XLSUtils::CalcCRC32Utf16(formatString_));
}

bool TXssNumberFormat::Equal(const TXLSStyleObject& other) const {
    // The cast yields null for any other kind of style object, which then simply counts as
    // unequal. The other Equal overrides rely on the same test.
    const auto* n = dynamic_cast<const TXssNumberFormat*>(&other);
    return n && formatString_ == n->formatString_;
}

std::string TXssNumberFormat::DebugText(int32_t indent) const {
    std::string out;
    Line(out, indent, formatString_.empty() ? "@" : formatString_);
    return out;
}

void TXssNumberFormat::SetFormatString(const std::string& value) {
    // The compare has to come before the assignment: a new text drops the mask built from the old
    // one, while setting the same text again keeps it.
    if (value != formatString_) mask_.reset();
    formatString_ = value;
}

bool TXssNumberFormat::IsCustom() const {
    if (formatString_.empty()) return false;
    // The range tests come first so that the array is read only for 0 to 49. "0.00" at index 2 is
    // not custom, but the same text at index 60 is, and so is "0.000" at index 2.
    return Index > 49 || Index < 0 || formatString_ != BuiltinNumberFormats[static_cast<std::size_t>(Index)];
}

void TXssNumberFormat::Assign(const TXssNumberFormat& source) {
    // Default entries keep their text here; SetFormat is the way to replace one.
    if (!DefaultItem) SetFormatString(source.formatString_);
}

TExcelMask& TXssNumberFormat::GetMask(const TFormatSettings& settings) {
    // The mask is built on first use and then kept. A later call only hands it the caller's
    // settings, since the text is still the same. The returned reference lasts until
    // SetFormatString brings a different text.
    if (!mask_) {
        mask_ = std::make_unique<TExcelMask>(settings);
        mask_->SetMask(formatString_);
    } else {
        mask_->SetFormatSettings(settings);
    }
    return *mask_;
}

void TXssNumberFormats::AddDefaults() {
    // The array order gives the list its ids, which holds only when the list is empty at this
    // point.
    for (const std::string_view f : BuiltinNumberFormats) AddFormat(std::string(f), true);
}

// Puts a format at a given id and overwrites whatever text is there. The list is first padded with
// blank formats up to that id: with 50 entries, id 52 adds three, at 50, 51 and 52. A negative id
// throws before anything is changed.
TXssNumberFormat* TXssNumberFormats::SetFormat(const std::string& format, int32_t id) {
    if (id < 0) throw EListError(id);
    while (Count() <= id) Add();
    TXssNumberFormat* item = GetItems(id);
    item->SetFormatString(format);
    if (id < 50) item->Overridden = true;
    return item;
}

TXssNumberFormat* TXssNumberFormats::AddFormat(const std::string& format, bool defaultItem) {
    TXssNumberFormat* item = Add();
    item->SetFormatString(format);
    item->DefaultItem = defaultItem;
    return item;
}

// ---- alignment ----

void TXssCellAlignment::CalcHash() {
    // A plain sum, so swapped values collide: horizontal 1 with vertical 2 hashes like horizontal
    // 2 with vertical 1. Equal tells them apart.
    Hash = static_cast<int32_t>(horizAlignment_ + vertAlignment_ + static_cast<std::uint32_t>(rotation_) + options_ +
                                static_cast<std::uint32_t>(indent_) + static_cast<std::uint32_t>(relativeIndent_) +
                                readingOrder_);
    HashValid = true;
}

int32_t TXssCellAlignment::GetHash() {
    if (!HashValid) CalcHash();
    return Hash;
}

bool TXssCellAlignment::Equal(const TXssCellAlignment& o) const {
    return horizAlignment_ == o.horizAlignment_ && vertAlignment_ == o.vertAlignment_ && rotation_ == o.rotation_ &&
           options_ == o.options_ && indent_ == o.indent_ && relativeIndent_ == o.relativeIndent_ &&
           readingOrder_ == o.readingOrder_;
}

void TXssCellAlignment::Assign(const TXssCellAlignment& s) {
    horizAlignment_ = s.horizAlignment_;
    vertAlignment_ = s.vertAlignment_;
    rotation_ = s.rotation_;
    options_ = s.options_;
    indent_ = s.indent_;
    relativeIndent_ = s.relativeIndent_;
    readingOrder_ = s.readingOrder_;
}

// ---- cell formats ----

void TXssXF::CalcHash() {
    // Mixes the alignment, the protection and the five referenced parts by XOR, then adds the two
    // flags. With alignment hash 5, protection 1 and no parts the value is 4, and a quote prefix
    // makes it 5. The flags add the same amount, so Equal must separate them.
    std::uint32_t h = static_cast<std::uint32_t>(alignment_.GetHash());
    h ^= protection_;
    for (TXLSStyleObject* part : std::initializer_list<TXLSStyleObject*>{numFmt_, font_, fill_, border_, styleXF_}) {
        h ^= static_cast<std::uint32_t>(PartHash(part, false));
    }
    h += Bool(quotePrefix_) + Bool(pivotButton_);
    Hash = static_cast<int32_t>(h);
    HashValid = true;
}

bool TXssXF::Equal(const TXLSStyleObject& other) const {
    const auto* x = dynamic_cast<const TXssXF*>(&other);
    if (!x) return false;
    // Parts are compared by content, so two formats pointing at different but equal fonts still
    // match.
    const bool same = alignment_.Equal(x->alignment_) && protection_ == x->protection_ &&
                      SameParts(numFmt_, x->numFmt_) && SameParts(font_, x->font_) && SameParts(fill_, x->fill_) &&
                      SameParts(border_, x->border_) && quotePrefix_ == x->quotePrefix_ &&
                      pivotButton_ == x->pivotButton_;
    // Style formats are compared by index rather than by content, and only when both sides have
    // one.
    if (same && styleXF_ && x->styleXF_) return styleXF_->Index == x->styleXF_->Index;
    return same;
}

std::string TXssXF::DebugText(int32_t indent) const {
    std::string out;
    Line(out, indent, "This XF: " + std::to_string(Index));
    const std::pair<const char*, const TXLSStyleObject*> parts[] = {
        {"NumberFormat: ", numFmt_}, {"Font: ", font_}, {"Fill: ", fill_}, {"Border: ", border_}};
    for (const auto& [label, part] : parts) {
        if (!part) continue;
        Line(out, indent, label + std::to_string(part->Index));
        // Each part prints itself one level deeper, below the line with its index.
        out += part->DebugText(indent + 1);
    }
    Line(out, indent, "Alignment: ");
    if (styleXF_) Line(out, indent, "XF: " + std::to_string(styleXF_->Index));
    // Bit 1 is locked and bit 2 is hidden; the heading is left out when neither is set.
    if (protection_ & 3) {
        Line(out, indent, "Protection:");
        if (protection_ & 1) Line(out, indent + 1, "Locked");
        if (protection_ & 2) Line(out, indent + 1, "Hidden");
    }
    if (quotePrefix_) Line(out, indent, "QuotePrfix: True");
    if (pivotButton_) Line(out, indent, "PivotButton: True");
    return out;
}

void TXssXF::SetProtection(std::uint8_t v) {
    // An unchanged value returns early and so keeps the cached hash; a real change must clear it,
    // because CalcHash mixes this field in. The two setters below follow the same rule.
    if (v == protection_) return;
    protection_ = v;
    HashValid = false;
}

void TXssXF::SetQuotePrefix(bool v) {
    if (v == quotePrefix_) return;
    quotePrefix_ = v;
    HashValid = false;
}

void TXssXF::SetPivotButton(bool v) {
    if (v == pivotButton_) return;
    pivotButton_ = v;
    HashValid = false;
}

// Copies the alignment by value but the parts as pointers, so both formats share them afterwards.
// Index is not copied: the target keeps its own place in its list.
void TXssXF::Assign(const TXssXF& s) {
    alignment_.Assign(s.alignment_);
    protection_ = s.protection_;
    numFmt_ = s.numFmt_;
    font_ = s.font_;
    border_ = s.border_;
    fill_ = s.fill_;
    styleXF_ = s.styleXF_;
    quotePrefix_ = s.quotePrefix_;
    pivotButton_ = s.pivotButton_;
}

void TXssXFs::AddDefaults() {
    Add()->DefaultItem = true;
}

void TXssXFs::Clear() {
    ClearItems();
    AddDefaults();
    // The fresh default format has no parts of its own yet; the style sheet supplies the default
    // border, fill, font and number format, so those lists must already be filled.
    for (int32_t i = 0; i < Count(); ++i) StyleSheet->SetXFDefaults(*GetItems(i));
}

int32_t TXssXFs::AddXF(std::unique_ptr<TXssXF> xf) {
    return TXLSStyleObjectList::Add(std::move(xf));
}

// Empties the slot of a format without shrinking the list, so the other formats keep their
// positions. The format must still be alive, as its Index is read.
void TXssXFs::ReleaseSlot(TXssXF* xf) {
    if (!xf) return;
    if (xf->Index >= 0 && xf->Index < Count() && items_[static_cast<std::size_t>(xf->Index)].get() == xf) {
        items_[static_cast<std::size_t>(xf->Index)].reset();
        return;
    }
    // Index did not lead to this format, so it is searched by address. One that is not in the list
    // is left alone.
    for (auto& slot : items_) {
        if (slot.get() == xf) {
            slot.reset();
            return;
        }
    }
}

// ---- cell styles ----

void TXssCellStyle::CalcHash() {
    std::uint32_t h = static_cast<std::uint32_t>(builtinId_) + Bool(customBuiltin_) + Bool(hidden_) +
                      static_cast<std::uint32_t>(level_) + XLSUtils::CalcCRC32Utf16(name_);
    if (xf_) h ^= static_cast<std::uint32_t>(xf_->Hash);
    Hash = static_cast<int32_t>(h);
}

bool TXssCellStyle::Equal(const TXLSStyleObject& other) const {
    const auto* c = dynamic_cast<const TXssCellStyle*>(&other);
    return c && builtinId_ == c->builtinId_ && customBuiltin_ == c->customBuiltin_ && hidden_ == c->hidden_ &&
           level_ == c->level_ && name_ == c->name_ && SameParts(xf_, c->xf_);
}

void TXssCellStyles::AddDefaults() {
    TXssCellStyle* normal = Add();
    normal->DefaultItem = true;
    normal->SetName("Normal");
}

TXssCellStyle* TXssCellStyles::Find(std::string_view name) const {
    // Names match without regard to case, and the first match wins. Empty slots are skipped.
    const std::string key = FoldCase(name);
    for (int32_t i = 0; i < Count(); ++i) {
        TXssCellStyle* s = GetItems(i);
        if (s && FoldCase(s->GetName()) == key) return s;
    }
    return nullptr;
}

TXssCellStyle* TXssCellStyles::FindOrAdd(const std::string& name) {
    // An existing style keeps its own spelling: asking for "NORMAL" returns the style named
    // "Normal".
    if (TXssCellStyle* s = Find(name)) return s;
    TXssCellStyle* s = Add();
    s->SetName(name);
    return s;
}

// ---- differential formats ----

void TXssDXF::CalcHash() {
    std::uint32_t h = 0;
    for (TXLSStyleObject* part :
         std::initializer_list<TXLSStyleObject*>{font_.get(), numFmt_.get(), fill_.get(), border_.get()}) {
        // Recomputed each time, because the Create methods hand out pointers through which a part
        // can change after its hash was taken.
        if (part) h ^= static_cast<std::uint32_t>(PartHash(part, true));
    }
    if (alignment_) {
        alignment_->CalcHash();
        h ^= static_cast<std::uint32_t>(alignment_->Hash);
    }
    Hash = static_cast<int32_t>(h + Protection);
}

bool TXssDXF::Equal(const TXLSStyleObject& other) const {
    const auto* d = dynamic_cast<const TXssDXF*>(&other);
    if (!d || Protection != d->Protection) return false;
    if (!SameParts(font_.get(), d->font_.get()) || !SameParts(numFmt_.get(), d->numFmt_.get()) ||
        !SameParts(fill_.get(), d->fill_.get()) || !SameParts(border_.get(), d->border_.get())) {
        return false;
    }
    // Two missing alignments are equal; one missing and one present are not.
    if (!alignment_ || !d->alignment_) return !alignment_ && !d->alignment_;
    return alignment_->Equal(*d->alignment_);
}

namespace {
template <typename T>
T* CreatePart(std::unique_ptr<T>& part, const char* name) {
    // A second call would destroy the part whose pointer the first call handed out, so it throws
    // instead.
    if (part) throw Exception(std::string("DXF->") + name + " is allready set");
    if constexpr (std::is_base_of_v<TXLSStyleObject, T>) {
        // Style objects take an owning list in their constructor; this one belongs to the
        // differential format, hence null. The alignment is no style object and takes no argument.
        part = std::make_unique<T>(nullptr);
    } else {
        part = std::make_unique<T>();
    }
    return part.get();
}
}  // namespace

TXssFont* TXssDXF::CreateFont() {
    return CreatePart(font_, "Font");
}
TXssNumberFormat* TXssDXF::CreateNumFmt() {
    return CreatePart(numFmt_, "NumFmt");
}
TXssFill* TXssDXF::CreateFill() {
    return CreatePart(fill_, "Fill");
}
TXssBorder* TXssDXF::CreateBorder() {
    return CreatePart(border_, "Border");
}
TXssCellAlignment* TXssDXF::CreateAlignment() {
    return CreatePart(alignment_, "Alignment");
}

// ---- table styles ----

TXssTableStyleElement* TXssTableStyleElements::Add() {
    items_.push_back(std::make_unique<TXssTableStyleElement>());
    // The elements are allocated one by one, so this pointer stays good when the vector grows.
    return items_.back().get();
}

TXssTableStyleElement* TXssTableStyleElements::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

void TXssTableStyle::CalcHash() {
    std::uint32_t h = XLSUtils::CalcCRC32Utf16(name_) + Bool(pivot_) + 2 * Bool(table_);
    for (int32_t i = 0; i < elements_.Count(); ++i) {
        const TXssTableStyleElement* e = elements_.GetItems(i);
        // Multiplying by 31 makes the order count, as it does in Equal. Starting from 0, types 1
        // then 2 with size 0 and no format give 33, but 2 then 1 give 63.
        h = h * 31 + e->GetType() + static_cast<std::uint32_t>(e->GetSize()) * 7 +
            static_cast<std::uint32_t>(PartHash(e->GetDXF(), true));
    }
    Hash = static_cast<int32_t>(h);
}

bool TXssTableStyle::Equal(const TXLSStyleObject& other) const {
    const auto* t = dynamic_cast<const TXssTableStyle*>(&other);
    if (!t || name_ != t->name_ || pivot_ != t->pivot_ || table_ != t->table_ ||
        elements_.Count() != t->elements_.Count()) {
        return false;
    }
    for (int32_t i = 0; i < elements_.Count(); ++i) {
        const TXssTableStyleElement* a = elements_.GetItems(i);
        const TXssTableStyleElement* b = t->elements_.GetItems(i);
        if (a->GetType() != b->GetType() || a->GetSize() != b->GetSize() || !SameParts(a->GetDXF(), b->GetDXF())) {
            return false;
        }
    }
    return true;
}

void TXssTableStyles::Clear() {
    ClearItems();
    DefaultTableStyle.clear();
    DefaultPivotStyle.clear();
}

TXssTableStyle* TXssTableStyles::Add() {
    auto style = std::make_unique<TXssTableStyle>(nullptr);
    // The pointer is taken before the move, which leaves the local one null.
    TXssTableStyle* raw = style.get();
    TXLSStyleObjectList::Add(std::move(style));
    return raw;
}

// ---- the style sheet ----

TXssDataStyleSheet::TXssDataStyleSheet() : XFEditor(std::make_unique<TXssXFEditor>(*this)) {
    // Asks on each call, so a handler set later takes effect. Only the vertical resolution is
    // passed on. The lambda holds this object's address.
    Fonts.PixelsPerInch = [this] {
        int32_t h = 96, v = 96;
        GetPixelsPerInch(h, v);
        return v;
    };
    Clear();
}

TXssDataStyleSheet::~TXssDataStyleSheet() = default;

void TXssDataStyleSheet::Clear() {
    Palette = DefaultPalette;
    NumFmts.Clear();
    Fonts.Clear();
    Fills.Clear();
    Borders.Clear();
    CellStyles.Clear();
    TableStyles.Clear();
    Colors.Clear();
    IndexedColors.Clear();
    XFs.Clear();
    StyleXFs.Clear();
    DXFs.Clear();
}

void TXssDataStyleSheet::SetXFDefaults(TXssXF& xf) {
    xf.SetBorder(Borders.GetDefaultBorder());
    xf.SetFill(Fills.GetDefaultFill());
    xf.SetFont(Fonts.GetDefaultFont());
    xf.SetNumFmt(NumFmts.GetDefaultNumFmt());
    xf.SetStyleXF(nullptr);
}

void TXssDataStyleSheet::ApplyPalette() {
    Fills.ApplyPalette(Palette);
    Colors.ApplyPalette(Palette);
    Fonts.ApplyPalette(Palette);
}

void TXssDataStyleSheet::Compact() {
    XFEditor->PurgeCounter = 25;
    // The purge runs before the lists are re-indexed, so that the indexes are set on the lists as
    // it leaves them.
    XFEditor->Purge();
    for (TXLSStyleObjectList* list : std::initializer_list<TXLSStyleObjectList*>{
             &NumFmts, &Fonts, &Fills, &Borders, &CellStyles, &TableStyles, &Colors, &IndexedColors, &XFs,
             &StyleXFs, &DXFs}) {
        list->ReIndex(0);
    }
}

void TXssDataStyleSheet::GetPixelsPerInch(int32_t& horizontal, int32_t& vertical) const {
    // Set before the handler is asked, so 96 remains when there is none.
    horizontal = 96;
    vertical = 96;
    if (OnGetPixelsPerInch) OnGetPixelsPerInch(horizontal, vertical);
}

void TXssDataStyleSheet::SetTextMetrics(const TXssTextMetrics* metrics) {
    // Null selects the default metrics. Otherwise only the pointer is kept, so the caller's object
    // must outlive its use by the fonts. The digit width is then worked out again under the new
    // metrics.
    Fonts.TextMetrics = metrics ? metrics : &TXssTextMetrics::Default();
    Fonts.CalcMaxDigitWidth();
}

}  // namespace qm
