#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "excel/model/XssCommon.h"
#include "excel/model/XssUtils.h"

// The parts that cell formats share: fonts, fills, borders, and the two colour
// lists of a style sheet.
namespace qm {

enum TXssFontStyle : std::uint8_t { xfsBold, xfsItalic, xfsStrikeOut, xfsOutline, xfsShadow, xfsCondense, xfsExtend };
using TXssFontStyles = TSet<TXssFontStyle>;
enum TXssUnderline : std::uint8_t { xulNone, xulSingle, xulDouble, xulSingleAccount, xulDoubleAccount };
enum TXssSubSuperscript : std::uint8_t { xssNone, xssSuperscript, xssSubscript };

// The description a font is measured from (what a GDI LOGFONT holds).
struct TLogFont {
    int32_t Height = 0;  // negative: character height in pixels; else twentieths of a point
    int32_t Weight = 0;  // 400 normal, 700 bold
    bool Italic = false;
    std::uint8_t Underline = 0;
    bool StrikeOut = false;
    std::uint8_t CharSet = 0;
    std::uint8_t OutPrecision = 0;
    std::string FaceName;  // at most 31 UTF-16 units
};

class TXssFont;

// Measures text. The default is a fixed table so that headless runs and tests
// agree: Calibri 11 at 96 dpi is 7 pixels per digit, Arial 10 also 7; other
// faces scale from Calibri by size.
class TXssTextMetrics {
public:
    virtual ~TXssTextMetrics() = default;
    // Width in pixels of the widest digit "0".."9".
    virtual int32_t MaxDigitWidth(const TXssFont& font, int32_t pixelsPerInch) const;
    static const TXssTextMetrics& Default();
};

class TXssFont : public TXLSStyleObject {
    QM_CLASS(TXssFont)
public:
    using TXLSStyleObject::TXLSStyleObject;

    void CalcHash() override;
    bool Equal(const TXLSStyleObject& other) const override;
    std::string DebugText(int32_t indent) const override;

    const std::string& GetName() const { return name_; }
    void SetName(const std::string& value);
    int32_t GetCharset() const { return charset_; }
    void SetCharset(int32_t value);
    int32_t GetFamily() const { return family_; }
    void SetFamily(int32_t value);
    TXssFontStyles GetStyle() const { return style_; }
    void SetStyle(TXssFontStyles value);
    TXssUnderline GetUnderline() const { return underline_; }
    void SetUnderline(TXssUnderline value);
    TXssSubSuperscript GetSubSuperscript() const { return subSuperscript_; }
    void SetSubSuperscript(TXssSubSuperscript value);
    const TXssColor& GetColor() const { return color_; }
    TXssColor& GetColorRef() { return color_; }
    void SetColor(const TXssColor& value);
    double GetSize() const { return size_; }
    // Font 0 of a list measures the default digit width when it gets a size above 0.
    void SetSize(double value);
    std::uint8_t GetScheme() const { return scheme_; }
    void SetScheme(std::uint8_t value);

    // Default values; the hash flag and the cached description stay.
    void Clear();
    void Assign(const TXssFont& source);

    // The cached description at that resolution, made on first request.
    const TLogFont& GetHandle(int32_t pixelsPerInch);
    // Fills a description (no resolution applied) and returns the resolved colour.
    std::uint32_t FillLogFont(TLogFont& logFont) const;
    void ReleaseHandle() { handleValid_ = false; }
    bool HasHandle() const { return handleValid_; }
    const TLogFont& LogFont() const { return logFont_; }

private:
    std::string name_;
    int32_t charset_ = 0;
    int32_t family_ = 0;
    TXssFontStyles style_;
    TXssUnderline underline_ = xulNone;
    TXssSubSuperscript subSuperscript_ = xssNone;
    TXssColor color_;
    double size_ = 0;
    std::uint8_t scheme_ = 0;
    bool handleValid_ = false;
    TLogFont logFont_;
};

class TXssFonts : public TXLSTypedStyleList<TXssFont> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;

    void AddDefaults() override;
    // Takes the font into the list.
    void AddFont(std::unique_ptr<TXssFont> font);
    TXssFont* GetDefaultFont() const { return GetItems(0); }
    // The first font equal to the given one; nullptr when none.
    TXssFont* Find(const TXssFont& font) const;
    // Tahoma 8 (bold when asked), black; found or added, and never collected.
    TXssFont* GetCommentFont(bool bold);
    // Measures font 0.
    void CalcMaxDigitWidth();
    void ApplyPalette(const TXssPalette& palette);

    int32_t MaxDigitWidth = 0;
    int32_t DefaultFontHeight = 0;
    // Where measuring gets its metrics and vertical resolution (96 when unset).
    const TXssTextMetrics* TextMetrics = &TXssTextMetrics::Default();
    std::function<int32_t()> PixelsPerInch;
};

enum TXssFillPattern : std::uint8_t {
    efpNone,
    efpSolid,
    efpMediumGray,
    efpDarkGray,
    efpLightGray,
    efpDarkHorizontal,
    efpDarkVertical,
    efpDarkDown,
    efpDarkUp,
    efpDarkGrid,
    efpDarkTrellis,
    efpLightHorizontal,
    efpLightVertical,
    efpLightDown,
    efpLightUp,
    efpLightGrid,
    efpLightTrellis,
    efpGray125,
    efpGray0625
};

enum TXssGradientFillCorners : std::uint8_t { gfcLeft, gfcRight, gfcTop, gfcBottom };

class TXssGradientStop {
public:
    const TXssColor& GetColor() const { return color_; }
    void SetColor(const TXssColor& value) { color_ = value; }
    double GetPosition() const { return position_; }
    void SetPosition(double value) { position_ = value; }

private:
    TXssColor color_;
    double position_ = 0;
};

class TXssGradientStopList {
public:
    TXssGradientStop* AddStop(const TXssColor& color, double position);
    TXssGradientStop* GetItems(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TXssGradientStop>> items_;
};

// A gradient, owned by its fill.
class TXssGradientFill : public TXLSStyleObject {
    QM_CLASS(TXssGradientFill)
public:
    using TXLSStyleObject::TXLSStyleObject;

    void CalcHash() override {}
    bool Equal(const TXLSStyleObject& other) const override;
    void Assign(const TXssGradientFill& source);

    std::uint8_t GetGradientType() const { return gradientType_; }
    void SetGradientType(std::uint8_t value) { gradientType_ = value; }
    double GetDegree() const { return degree_; }
    void SetDegree(double value) { degree_ = value; }
    TXssGradientStopList& GetStops() { return stops_; }
    const TXssGradientStopList& GetStops() const { return stops_; }
    double GetLeft() const { return left_; }
    void SetLeft(double value);
    double GetRight() const { return right_; }
    void SetRight(double value);
    double GetTop() const { return top_; }
    void SetTop(double value);
    double GetBottom() const { return bottom_; }
    void SetBottom(double value);
    bool Corner(TXssGradientFillCorners corner) const { return corners_[corner]; }

private:
    TXssGradientStopList stops_;
    std::uint8_t gradientType_ = 0;
    double degree_ = 0;
    double left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
    bool corners_[4] = {false, false, false, false};
};

// A pattern fill, or a gradient fill when it has a gradient.
class TXssFill : public TXLSStyleObject {
    QM_CLASS(TXssFill)
public:
    using TXLSStyleObject::TXLSStyleObject;

    void CalcHash() override;
    bool Equal(const TXLSStyleObject& other) const override;
    std::string DebugText(int32_t indent) const override;

    void Clear();
    void Assign(const TXssFill& source);
    TXssFillPattern GetPatternType() const { return patternType_; }
    void SetPatternType(TXssFillPattern value) { patternType_ = value; }
    const TXssColor& GetFgColor() const { return fgColor_; }
    TXssColor& GetFgColorRef() { return fgColor_; }
    void SetFgColor(const TXssColor& value) { fgColor_ = value; }
    const TXssColor& GetBgColor() const { return bgColor_; }
    TXssColor& GetBgColorRef() { return bgColor_; }
    void SetBgColor(const TXssColor& value) { bgColor_ = value; }
    TXssGradientFill* GetGradient() const { return gradient_.get(); }
    bool IsGradient() const { return gradient_ != nullptr; }
    // True makes an empty gradient when there is none; false drops it.
    void SetIsGradient(bool value);

private:
    std::unique_ptr<TXssGradientFill> gradient_;
    TXssFillPattern patternType_ = efpNone;
    TXssColor fgColor_;
    TXssColor bgColor_;
};

class TXssFills : public TXLSTypedStyleList<TXssFill> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override;
    TXssFill* GetDefaultFill() const { return GetItems(0); }
    void ApplyPalette(const TXssPalette& palette);
};

enum TXssCellBorderStyle : std::uint8_t {
    cbsNone,
    cbsThin,
    cbsMedium,
    cbsDashed,
    cbsDotted,
    cbsThick,
    cbsDouble,
    cbsHair,
    cbsMediumDashed,
    cbsDashDot,
    cbsMediumDashDot,
    cbsDashDotDot,
    cbsMediumDashDotDot,
    cbsSlantedDashDot
};

// One edge of a border.
struct TXssBorderPr {
    TXssColor Color;
    TXssCellBorderStyle Style = cbsNone;
    void Clear() {
        Color.ColorType = xcctAuto;
        Style = cbsNone;
    }
};

class TXssBorder : public TXLSStyleObject {
    QM_CLASS(TXssBorder)
public:
    using TXLSStyleObject::TXLSStyleObject;

    // Option bits.
    static constexpr std::uint8_t DiagonalDown = 1, DiagonalUp = 2, Outline = 4;

    void CalcHash() override;
    bool Equal(const TXLSStyleObject& other) const override;
    std::string DebugText(int32_t indent) const override;

    void Clear();
    std::uint8_t GetOptions() const { return options_; }
    void SetOptions(std::uint8_t value) { options_ = value; }
    // The seven edges in order: left, top, right, bottom, diagonal, horizontal, vertical.
    TXssBorderPr& Edge(int32_t i) { return this->*kEdges[i]; }
    const TXssBorderPr& Edge(int32_t i) const { return this->*kEdges[i]; }

    TXssBorderPr Left, Top, Right, Bottom, Diagonal, Horizontal, Vertical;

private:
    static constexpr TXssBorderPr TXssBorder::*kEdges[7] = {
        &TXssBorder::Left,     &TXssBorder::Top,        &TXssBorder::Right,   &TXssBorder::Bottom,
        &TXssBorder::Diagonal, &TXssBorder::Horizontal, &TXssBorder::Vertical};
    std::uint8_t options_ = 0;
};

class TXssBorders : public TXLSTypedStyleList<TXssBorder> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override;
    TXssBorder* GetDefaultBorder() const { return GetItems(0); }
};

// One most-recently-used colour.
class TXssColorObj : public TXLSStyleObject {
    QM_CLASS(TXssColorObj)
public:
    using TXLSStyleObject::TXLSStyleObject;
    void CalcHash() override { Hash = XssUtils::XssColorHash(Color); }
    bool Equal(const TXLSStyleObject& other) const override;
    const TXssColor& GetColor() const { return Color; }
    TXssColor Color;
};

class TXssColorObjs : public TXLSTypedStyleList<TXssColorObj> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override {}
    TXssColorObj* AddColor(const TXssColor& color);
    void ApplyPalette(const TXssPalette& palette);
};

// One entry of a custom palette as a file holds it.
class TXssIndexColorObj : public TXLSStyleObject {
    QM_CLASS(TXssIndexColorObj)
public:
    using TXLSStyleObject::TXLSStyleObject;
    void CalcHash() override { Hash = rgb_; }
    bool Equal(const TXLSStyleObject& other) const override;
    int32_t GetRGB() const { return rgb_; }
    void SetRGB(int32_t value) { rgb_ = value; }

private:
    int32_t rgb_ = 0;
};

class TXssIndexColorObjs : public TXLSTypedStyleList<TXssIndexColorObj> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override {}
};

}  // namespace qm
