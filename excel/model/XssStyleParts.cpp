/*
 * Implements the behaviour of shared fonts, fills, borders and listed colours: hashing,
 * comparison, copying, debug text, and the entries a new list starts with. CalcHash folds an
 * object into one 32-bit number, while Equal compares the fields, so objects with the same hash
 * can still differ. Font setters clear HashValid, and several also drop the cached TLogFont, which
 * GetHandle rebuilds on the next request. Giving font 0 a size calls back into its owning list,
 * which measures the font and stores the digit width and font height. The ApplyPalette methods
 * refresh Resolved in indexed colours and leave the index itself in place.
 */
#include "excel/model/XssStyleParts.h"

#include <cmath>
#include <cstdio>

#include "foundation/UStringList.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// Appends one indented line ending in a lone carriage return, so the debug texts can be joined
// without adding separators.
void Line(std::string& out, int32_t indent, const std::string& text) {
    out += XLSUtils::IndentStr(indent);
    out += text;
    out += '\r';
}

// Zero-padded to eight digits, so 255 gives "000000FF". The buffer has room for those digits and
// the terminator.
std::string Hex8(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.8X", v);
    return buf;
}

std::string ColorDebugText(const TXssColor& color, int32_t indent) {
    std::string out;
    char tint[32];
    std::snprintf(tint, sizeof tint, "%.2f", color.Tint);
    // Resolved is the colour after any lookup. The lines under "Color type:" show the value it was
    // specified by, so a stale lookup shows up as a mismatch between the two.
    Line(out, indent, "ARGB: " + Hex8(color.Resolved));
    Line(out, indent, std::string("Tint: ") + tint);
    Line(out, indent, "Color type:");
    switch (color.ColorType) {
        case xcctAuto: Line(out, indent + 1, "Auto"); break;
        case xcctIndexed: Line(out, indent + 1, "Indexed: " + std::to_string(color.Index)); break;
        case xcctRGB: Line(out, indent + 1, "RGB: " + Hex8(color.ARGB)); break;
        case xcctTheme: Line(out, indent + 1, "Theme: " + std::to_string(color.Index)); break;
        default: Line(out, indent + 1, "!UNASSIGNED!"); break;
    }
    return out;
}

bool Near(double a, double b) {
    return std::fabs(a - b) <= 0.000001;
}

// An index past the end of the palette leaves Resolved as it was. Because the colour type and
// Index are kept, another palette can be applied later.
void ResolveIndexed(TXssColor& color, const TXssPalette& palette) {
    if (color.ColorType == xcctIndexed && color.Index < palette.size()) color.Resolved = palette[color.Index];
}

}  // namespace

// ---- text metrics ----

int32_t TXssTextMetrics::MaxDigitWidth(const TXssFont& font, int32_t pixelsPerInch) const {
    // 0 means the font has no usable size yet; a font with a size gives at least 1.
    if (font.GetSize() <= 0) return 0;
    // Arial 10 and Calibri 11 both draw their digits 7 pixels wide at 96 dpi.
    const double basePoints = SameText(font.GetName(), "Arial") ? 10.0 : 11.0;
    // Scales the 7-pixel base by size and resolution. Calibri 14 at 96 dpi gives 7 * 14 / 11 =
    // 8.9, rounded to 9; Calibri 11 at 144 dpi gives 10.5, which lround takes away from zero to
    // 11.
    const double width = 7.0 * font.GetSize() / basePoints * pixelsPerInch / 96.0;
    const auto w = static_cast<int32_t>(std::lround(width));
    // A tiny font would round to 0, as 0.5 points at 96 dpi does (0.32), so the width is held at 1
    // pixel or more.
    return w < 1 ? 1 : w;
}

const TXssTextMetrics& TXssTextMetrics::Default() {
    // Built on the first call and kept for the life of the program, so lists can hold its address
    // as their TextMetrics.
    static const TXssTextMetrics metrics;
    return metrics;
}

// ---- TXssFont ----

void TXssFont::CalcHash() {
    // The sum is unsigned so that overflow wraps in a defined way. Addition ignores order, so
    // names made of the same letters in another order add the same amount; Equal has to tell them
    // apart.
    std::uint32_t h = 0;
    for (const char16_t u : XLSUtils::Utf8ToUtf16(name_)) h += u;
    // The size enters in hundredths of a point: 10.5 adds 1050. Sizes 11 and 11.001 both add 1100,
    // although Equal compares sizes exactly.
    h += static_cast<std::uint32_t>(charset_) + static_cast<std::uint32_t>(family_) + style_.Bits() + underline_ +
         subSuperscript_ + static_cast<std::uint32_t>(XssUtils::XssColorHash(color_)) +
         static_cast<std::uint32_t>(std::nearbyint(size_ * 100)) + scheme_;
    Hash = static_cast<int32_t>(h);
}

bool TXssFont::Equal(const TXLSStyleObject& other) const {
    const auto* f = dynamic_cast<const TXssFont*>(&other);
    return f && SameText(name_, f->name_) && charset_ == f->charset_ && family_ == f->family_ &&
           style_ == f->style_ && underline_ == f->underline_ && subSuperscript_ == f->subSuperscript_ &&
           XssUtils::XssColorEqual(color_, f->color_) && size_ == f->size_ && scheme_ == f->scheme_;
}

std::string TXssFont::DebugText(int32_t indent) const {
    // Indexed by TXssFontStyle, so the names must stay in the order of that enum and the loop
    // below must end at its last value.
    static const char* const kStyles[] = {"Bold", "Italic", "StrikeOut", "Outline", "Shadow", "Condense", "Extend"};
    static const char* const kUnderlines[] = {"", "Single", "Double", "SingleAccount", "DoubleAccount"};
    std::string out;
    Line(out, indent, "Name   : " + name_);
    Line(out, indent, "Size   : " + XssUtils::FloatToText(size_));
    if (charset_ != 0) Line(out, indent, "CharSet: " + std::to_string(charset_));
    if (family_ != 0) Line(out, indent, "Family : " + std::to_string(family_));
    if (!style_.Empty()) {
        Line(out, indent, "Style  :");
        for (int s = xfsBold; s <= xfsExtend; ++s) {
            if (style_.Contains(static_cast<TXssFontStyle>(s))) Line(out, indent + 1, kStyles[s]);
        }
    }
    // The upper bound keeps a value outside the enum from reading past the end of kUnderlines.
    if (underline_ != xulNone && underline_ <= xulDoubleAccount) {
        Line(out, indent, std::string("Underline: ") + kUnderlines[underline_]);
    }
    if (subSuperscript_ == xssSuperscript) Line(out, indent, "SubSuperscript: Superscript");
    if (subSuperscript_ == xssSubscript) Line(out, indent, "SubSuperscript: Subscript");
    if (scheme_ == 1) Line(out, indent, "Scheme : Major");
    if (scheme_ == 2) Line(out, indent, "Scheme : Minor");
    Line(out, indent, "Color  :");
    out += ColorDebugText(color_, indent + 1);
    return out;
}

void TXssFont::SetName(const std::string& value) {
    // The name is part of the cached description, so the next GetHandle must rebuild it.
    ReleaseHandle();
    name_ = value;
    HashValid = false;
}

void TXssFont::SetCharset(int32_t value) {
    charset_ = value;
    HashValid = false;
}

void TXssFont::SetFamily(int32_t value) {
    ReleaseHandle();
    family_ = value;
    HashValid = false;
}

void TXssFont::SetStyle(TXssFontStyles value) {
    ReleaseHandle();
    style_ = value;
    HashValid = false;
}

void TXssFont::SetUnderline(TXssUnderline value) {
    underline_ = value;
    HashValid = false;
}

void TXssFont::SetSubSuperscript(TXssSubSuperscript value) {
    ReleaseHandle();
    subSuperscript_ = value;
    HashValid = false;
}

void TXssFont::SetColor(const TXssColor& value) {
    // TLogFont has no colour field, so the cached description can stay.
    color_ = value;
    HashValid = false;
}

void TXssFont::SetSize(double value) {
    // The old description must go and the new size must be stored before the list measures,
    // because measuring reads both the size and a fresh description.
    ReleaseHandle();
    size_ = value;
    // Font 0 is the list's default font. Measuring calls GetHandle, so afterwards this font
    // already holds a cached description at the list's resolution.
    if (Owner && Index == 0 && value > 0) {
        if (auto* fonts = dynamic_cast<TXssFonts*>(Owner)) fonts->CalcMaxDigitWidth();
    }
    HashValid = false;
}

void TXssFont::SetScheme(std::uint8_t value) {
    scheme_ = value;
    HashValid = false;
}

void TXssFont::Clear() {
    name_.clear();
    charset_ = 0;
    family_ = 0;
    style_ = {};
    underline_ = xulNone;
    subSuperscript_ = xssNone;
    color_.ColorType = xcctAuto;
    size_ = 0;
    scheme_ = 0;
}

// Owner, Index and DefaultItem stay the target's own. The size is written directly rather than
// through SetSize, so copying onto font 0 does not measure it.
void TXssFont::Assign(const TXssFont& source) {
    name_ = source.name_;
    charset_ = source.charset_;
    family_ = source.family_;
    style_ = source.style_;
    underline_ = source.underline_;
    subSuperscript_ = source.subSuperscript_;
    color_ = source.color_;
    size_ = source.size_;
    scheme_ = source.scheme_;
}

std::uint32_t TXssFont::FillLogFont(TLogFont& logFont) const {
    logFont = TLogFont{};
    logFont.CharSet = static_cast<std::uint8_t>(charset_ & 0xFF);
    // The face name holds at most 31 UTF-16 units; a character is never cut in two.
    std::size_t units = 0, pos = 0, keep = 0;
    // Decode moves pos past one character, and keep trails at the end of the last one that fits.
    // With 30 plain letters followed by a character above U+FFFF, the count reaches 32, so the
    // face name stops after the 30 letters.
    while (pos < name_.size()) {
        units += UUtf8::Decode(name_, pos) >= 0x10000 ? 2 : 1;
        if (units > 31) break;
        keep = pos;
    }
    logFont.FaceName.assign(name_, 0, keep);
    // In twentieths of a point: 11 points gives 220. GetHandle turns this into pixels.
    logFont.Height = static_cast<int32_t>(std::nearbyint(size_ * 20));
    logFont.Italic = style_.Contains(xfsItalic);
    // Only a single underline is passed on; double and accounting underlines give 0.
    logFont.Underline = underline_ == xulSingle ? 1 : 0;
    logFont.Weight = style_.Contains(xfsBold) ? 700 : 400;
    logFont.StrikeOut = style_.Contains(xfsStrikeOut);
    return color_.Resolved;
}

const TLogFont& TXssFont::GetHandle(int32_t pixelsPerInch) {
    // The resolution counts only when the description is built. A caller that needs another
    // resolution must call ReleaseHandle first.
    if (handleValid_) return logFont_;
    FillLogFont(logFont_);
    // With a resolution of 0 or less, Height stays positive, in twentieths of a point.
    if (pixelsPerInch > 0) {
        // Whole points only, rounded to pixels as the system scales them.
        const int32_t points = logFont_.Height / 20;
        // Adding 36, half of 72, rounds to the nearest pixel. At 96 dpi, 11 points gives (1056 +
        // 36) / 72 = 15, stored as -15; 10.5 points is first cut to 10 and gives -13.
        logFont_.Height = -((points * pixelsPerInch + 36) / 72);
    }
    logFont_.OutPrecision = 7;
    handleValid_ = true;
    return logFont_;
}

// ---- TXssFonts ----

void TXssFonts::AddDefaults() {
    TXssFont* font = Add();
    font->DefaultItem = true;
    // The name must be set before the size, because SetSize is what triggers measuring and the
    // digit width depends on the face name.
    font->SetName("Calibri");
    font->SetSize(11);
    TXssColor color;
    XssUtils::MakeXssColorTheme(color, cscDk1, 0);
    font->SetColor(color);
    font->SetFamily(2);
    font->SetScheme(2);
}

void TXssFonts::AddFont(std::unique_ptr<TXssFont> font) {
    // The owner link lets a later SetSize reach this list when the font is its item 0.
    font->Owner = this;
    TXLSStyleObjectList::Add(std::move(font));
}

// Searches in list order with Equal alone, so the hashes need not be up to date. Empty slots are
// skipped.
TXssFont* TXssFonts::Find(const TXssFont& font) const {
    for (int32_t i = 0; i < Count(); ++i) {
        TXssFont* f = GetItems(i);
        if (f && f->Equal(font)) return f;
    }
    return nullptr;
}

TXssFont* TXssFonts::GetCommentFont(bool bold) {
    // Built without an owner, so SetSize measures nothing while the font is only a search pattern.
    auto font = std::make_unique<TXssFont>(nullptr);
    font->SetName("Tahoma");
    font->SetSize(8);
    TXssColor color;
    XssUtils::MakeXssColorRGB(color, 0);
    font->SetColor(color);
    font->SetFamily(2);
    font->SetStyle(bold ? TXssFontStyles{xfsBold} : TXssFontStyles{});
    TXssFont* result = Find(*font);
    if (!result) {
        // The pointer is taken before the move, which leaves font empty. The object itself stays
        // at the same address when its ownership passes to the list.
        result = font.get();
        AddFont(std::move(font));
    }
    // Also set on a font that was found, so an ordinary font that happens to match is kept from
    // then on.
    result->DefaultItem = true;
    return result;
}

void TXssFonts::CalcMaxDigitWidth() {
    // Reset first, so a list without a font 0 reports 0 instead of an old width.
    MaxDigitWidth = 0;
    if (Count() == 0 || !GetItems(0)) return;
    const int32_t ppi = PixelsPerInch ? PixelsPerInch() : 96;
    TXssFont* font = GetItems(0);
    // The cached description may be for another resolution, and GetHandle would return it
    // unchanged. With Calibri 11 at 96 dpi the results are a height of -15 and a width of 7.
    font->ReleaseHandle();
    DefaultFontHeight = font->GetHandle(ppi).Height;
    MaxDigitWidth = TextMetrics->MaxDigitWidth(*font, ppi);
}

void TXssFonts::ApplyPalette(const TXssPalette& palette) {
    for (int32_t i = 0; i < Count(); ++i) {
        if (TXssFont* f = GetItems(i)) ResolveIndexed(f->GetColorRef(), palette);
    }
}

// ---- gradients and fills ----

TXssGradientStop* TXssGradientStopList::AddStop(const TXssColor& color, double position) {
    auto stop = std::make_unique<TXssGradientStop>();
    stop->SetColor(color);
    stop->SetPosition(position);
    items_.push_back(std::move(stop));
    // Stops are held by pointer, so this address stays good when the vector grows, until Clear.
    return items_.back().get();
}

TXssGradientStop* TXssGradientStopList::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

bool TXssGradientFill::Equal(const TXLSStyleObject& other) const {
    const auto* g = dynamic_cast<const TXssGradientFill*>(&other);
    // Checking the counts first keeps the indexed reads below in range. Stops are compared by
    // position in the list, so the same stops in another order make a different gradient.
    if (!g || stops_.Count() != g->stops_.Count()) return false;
    for (int32_t i = 0; i < stops_.Count(); ++i) {
        const TXssGradientStop* a = stops_.GetItems(i);
        const TXssGradientStop* b = g->stops_.GetItems(i);
        if (!XssUtils::XssColorEqual(a->GetColor(), b->GetColor()) || !Near(a->GetPosition(), b->GetPosition())) {
            return false;
        }
    }
    return gradientType_ == g->gradientType_ && Near(degree_, g->degree_) && Near(left_, g->left_) &&
           Near(right_, g->right_) && Near(top_, g->top_) && Near(bottom_, g->bottom_);
}

void TXssGradientFill::Assign(const TXssGradientFill& source) {
    // The source must be a different gradient: the target's stops are dropped before the source's
    // are read.
    stops_.Clear();
    for (int32_t i = 0; i < source.stops_.Count(); ++i) {
        const TXssGradientStop* s = source.stops_.GetItems(i);
        stops_.AddStop(s->GetColor(), s->GetPosition());
    }
    gradientType_ = source.gradientType_;
    degree_ = source.degree_;
    SetLeft(source.left_);
    SetRight(source.right_);
    SetTop(source.top_);
    SetBottom(source.bottom_);
}

void TXssGradientFill::SetLeft(double value) {
    left_ = value;
    // The flag separates an edge explicitly set to 0 from one that was never set, since both read
    // as 0. The other three setters do the same.
    corners_[gfcLeft] = true;
}
void TXssGradientFill::SetRight(double value) {
    right_ = value;
    corners_[gfcRight] = true;
}
void TXssGradientFill::SetTop(double value) {
    top_ = value;
    corners_[gfcTop] = true;
}
void TXssGradientFill::SetBottom(double value) {
    bottom_ = value;
    corners_[gfcBottom] = true;
}

void TXssFill::CalcHash() {
    if (gradient_) {
        gradient_->CalcHash();
        Hash = gradient_->Hash;
        return;
    }
    // A wrapping unsigned sum, so swapping foreground and background gives the same hash; Equal
    // still tells the two fills apart.
    Hash = static_cast<int32_t>(static_cast<std::uint32_t>(XssUtils::XssColorHash(fgColor_)) +
                                static_cast<std::uint32_t>(XssUtils::XssColorHash(bgColor_)) + patternType_);
}

bool TXssFill::Equal(const TXLSStyleObject& other) const {
    const auto* f = dynamic_cast<const TXssFill*>(&other);
    // Both fills must be of the same kind before the next line may dereference the other's
    // gradient.
    if (!f || IsGradient() != f->IsGradient()) return false;
    if (gradient_) return gradient_->Equal(*f->gradient_);
    return patternType_ == f->patternType_ && XssUtils::XssColorEqual(fgColor_, f->fgColor_) &&
           XssUtils::XssColorEqual(bgColor_, f->bgColor_);
}

std::string TXssFill::DebugText(int32_t indent) const {
    static const char* const kPatterns[] = {"None",         "Solid",          "MediumGray",      "DarkGray",
                                            "LightGray",    "DarkHorizontal", "DarkVertical",    "DarkDown",
                                            "DarkUp",       "DarkGrid",       "DarkTrellis",     "LightHorizontal",
                                            "LightVertical", "LightDown",     "LightUp",         "LightGrid",
                                            "LightTrellis", "Gray125",        "Gray0625"};
    std::string out;
    if (gradient_) {
        Line(out, indent, "[Gradient - not shown]");
        return out;
    }
    // The bound check prints an empty name for a value beyond the table, whose order must follow
    // TXssFillPattern.
    Line(out, indent, std::string("Pattern:") + (patternType_ <= efpGray0625 ? kPatterns[patternType_] : ""));
    Line(out, indent, "Foreground color:");
    out += ColorDebugText(fgColor_, indent + 1);
    Line(out, indent, "Background color:");
    out += ColorDebugText(bgColor_, indent + 1);
    return out;
}

void TXssFill::Clear() {
    // Dropping the gradient makes this a pattern fill again. For the colours only the type is
    // reset; their other fields keep their values.
    gradient_.reset();
    patternType_ = efpNone;
    fgColor_.ColorType = xcctAuto;
    bgColor_.ColorType = xcctAuto;
}

void TXssFill::Assign(const TXssFill& source) {
    if (source.gradient_) {
        // Makes sure there is a gradient to copy into; an existing one is reused. The copy is
        // deep, since a fill owns its gradient, and the target's own pattern and colours are left
        // untouched.
        SetIsGradient(true);
        gradient_->Assign(*source.gradient_);
        return;
    }
    gradient_.reset();
    patternType_ = source.patternType_;
    fgColor_ = source.fgColor_;
    bgColor_ = source.bgColor_;
}

void TXssFill::SetIsGradient(bool value) {
    if (value && !gradient_) gradient_ = std::make_unique<TXssGradientFill>(nullptr);
    if (!value) gradient_.reset();
}

void TXssFills::AddDefaults() {
    // Order matters: spreadsheet files reserve fill 0 for no fill and fill 1 for the 12.5% gray
    // pattern, and GetDefaultFill returns item 0.
    for (const TXssFillPattern pattern : {efpNone, efpGray125}) {
        TXssFill* fill = Add();
        fill->DefaultItem = true;
        fill->SetPatternType(pattern);
    }
}

void TXssFills::ApplyPalette(const TXssPalette& palette) {
    for (int32_t i = 0; i < Count(); ++i) {
        TXssFill* f = GetItems(i);
        if (!f) continue;
        ResolveIndexed(f->GetFgColorRef(), palette);
        ResolveIndexed(f->GetBgColorRef(), palette);
        if (TXssGradientFill* g = f->GetGradient()) {
            for (int32_t s = 0; s < g->GetStops().Count(); ++s) {
                TXssGradientStop* stop = g->GetStops().GetItems(s);
                // A stop gives out its colour only as const, so a copy is resolved and written
                // back.
                TXssColor c = stop->GetColor();
                ResolveIndexed(c, palette);
                stop->SetColor(c);
            }
        }
    }
}

// ---- borders ----

void TXssBorder::CalcHash() {
    std::uint32_t h = options_;
    for (int32_t i = 0; i < 7; ++i) {
        // XOR ignores order, and two edges with the same colour and style cancel out. A thin left
        // edge and a thin right edge of one colour can therefore hash alike, while Equal compares
        // edge by edge.
        h ^= static_cast<std::uint32_t>(XssUtils::XssColorHash(Edge(i).Color)) + Edge(i).Style;
    }
    Hash = static_cast<int32_t>(h);
}

bool TXssBorder::Equal(const TXLSStyleObject& other) const {
    const auto* b = dynamic_cast<const TXssBorder*>(&other);
    if (!b || options_ != b->options_) return false;
    for (int32_t i = 0; i < 7; ++i) {
        // Colour counts even on an edge whose style is none, so two borders that look the same can
        // be unequal.
        if (Edge(i).Style != b->Edge(i).Style || !XssUtils::XssColorEqual(Edge(i).Color, b->Edge(i).Color)) {
            return false;
        }
    }
    return true;
}

std::string TXssBorder::DebugText(int32_t indent) const {
    // Must follow the order of Edge: left, top, right, bottom, diagonal, horizontal, vertical.
    static const char* const kEdges[] = {"Left: ",     "Top: ",        "Right: ",   "Bottom: ",
                                         "Diagonal: ", "Horizontal: ", "Vertical: "};
    static const char* const kStyles[] = {"None",       "Thin",         "Medium",    "Dashed",
                                          "Dotted",     "Thick",        "Double",    "Hair",
                                          "MediumDashed", "DashDot",    "MediumDashDot", "DashDotDot",
                                          "MediumDashDotDot", "SlantedDashDot"};
    std::string out;
    if (options_ != 0) {
        Line(out, indent, "Options: ");
        if (options_ & DiagonalDown) Line(out, indent + 1, "DiagonalDown");
        if (options_ & DiagonalUp) Line(out, indent + 1, "DiagonalUp");
        if (options_ & Outline) Line(out, indent + 1, "Outline");
    }
    for (int32_t i = 0; i < 7; ++i) {
        const TXssBorderPr& e = Edge(i);
        if (e.Style == cbsNone) continue;
        Line(out, indent, kEdges[i]);
        Line(out, indent + 1, std::string("Style: ") + (e.Style <= cbsSlantedDashDot ? kStyles[e.Style] : ""));
        Line(out, indent + 1, "Color: ");
        out += ColorDebugText(e.Color, indent + 2);
    }
    return out;
}

void TXssBorder::Clear() {
    options_ = 0;
    for (int32_t i = 0; i < 7; ++i) Edge(i).Clear();
}

void TXssBorders::AddDefaults() {
    // A new border has no options and style none on its seven edges, so it needs no further setup.
    Add()->DefaultItem = true;
}

// ---- colour lists ----

bool TXssColorObj::Equal(const TXLSStyleObject& other) const {
    // An object of another class makes the cast give nullptr, and the result is false.
    const auto* c = dynamic_cast<const TXssColorObj*>(&other);
    return c && XssUtils::XssColorEqual(Color, c->Color);
}

TXssColorObj* TXssColorObjs::AddColor(const TXssColor& color) {
    // Does not look for an existing entry, so adding the same colour twice makes two entries.
    TXssColorObj* c = Add();
    c->Color = color;
    return c;
}

void TXssColorObjs::ApplyPalette(const TXssPalette& palette) {
    for (int32_t i = 0; i < Count(); ++i) {
        if (TXssColorObj* c = GetItems(i)) ResolveIndexed(c->Color, palette);
    }
}

bool TXssIndexColorObj::Equal(const TXLSStyleObject& other) const {
    const auto* c = dynamic_cast<const TXssIndexColorObj*>(&other);
    // Compares the stored number exactly; no palette or tint is involved.
    return c && rgb_ == c->rgb_;
}

}  // namespace qm
