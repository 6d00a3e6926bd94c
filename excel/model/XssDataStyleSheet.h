#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "excel/model/XssCommon.h"
#include "excel/model/XssStyleParts.h"
#include "foundation/UFormatSettings.h"

// The style sheet of one workbook: number formats, cell formats, cell styles,
// differential formats and table styles over the shared parts.
namespace qm {

class TExcelMask;
class TXssDataStyleSheet;
class TXssXFEditor;

// The built-in format strings by id 0..49 ("" where Excel has none or General).
extern const std::array<std::string_view, 50> BuiltinNumberFormats;

class TXssNumberFormat : public TXLSStyleObject {
    QM_CLASS(TXssNumberFormat)
public:
    explicit TXssNumberFormat(TXLSStyleObjectList* owner = nullptr);
    ~TXssNumberFormat() override;

    // CRC-32 of the UTF-16LE form of the format string.
    void CalcHash() override;
    bool Equal(const TXLSStyleObject& other) const override;
    std::string DebugText(int32_t indent) const override;

    const std::string& GetFormatString() const { return formatString_; }
    void SetFormatString(const std::string& value);
    // A string other than the built-in one of its id, or any string above id 49.
    bool IsCustom() const;
    // A default item keeps its own string.
    void Assign(const TXssNumberFormat& source);
    // The format parsed once, kept until the string changes.
    TExcelMask& GetMask(const TFormatSettings& settings);

    bool Overridden = false;

private:
    std::string formatString_;
    std::unique_ptr<TExcelMask> mask_;
};

class TXssNumberFormats : public TXLSTypedStyleList<TXssNumberFormat> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override;
    // Below 50 overrides a built-in; above, grows the list with empty formats up to the id.
    TXssNumberFormat* SetFormat(const std::string& format, int32_t id);
    TXssNumberFormat* AddFormat(const std::string& format, bool defaultItem);
    TXssNumberFormat* GetDefaultNumFmt() const { return GetItems(0); }
};

class TXssCellAlignment {
public:
    std::uint8_t GetHorizAlignment() const { return horizAlignment_; }
    void SetHorizAlignment(std::uint8_t v) { horizAlignment_ = v; }
    std::uint8_t GetVertAlignment() const { return vertAlignment_; }
    void SetVertAlignment(std::uint8_t v) { vertAlignment_ = v; }
    int32_t GetRotation() const { return rotation_; }
    void SetRotation(int32_t v) { rotation_ = v; }
    // Bit 0 wrap text, bit 1 shrink to fit, bit 2 justify last line.
    std::uint8_t GetOptions() const { return options_; }
    void SetOptions(std::uint8_t v) { options_ = v; }
    int32_t GetIndent() const { return indent_; }
    void SetIndent(int32_t v) { indent_ = v; }
    int32_t GetRelativeIndent() const { return relativeIndent_; }
    void SetRelativeIndent(int32_t v) { relativeIndent_ = v; }
    std::uint8_t GetReadingOrder() const { return readingOrder_; }
    void SetReadingOrder(std::uint8_t v) { readingOrder_ = v; }

    // Sum of the seven fields; sets HashValid.
    void CalcHash();
    int32_t GetHash();
    bool Equal(const TXssCellAlignment& other) const;
    void Assign(const TXssCellAlignment& source);

    int32_t Hash = 0;
    bool HashValid = false;

private:
    std::uint8_t horizAlignment_ = 0;
    std::uint8_t vertAlignment_ = 2;  // bottom
    int32_t rotation_ = 0;
    std::uint8_t options_ = 0;
    int32_t indent_ = 0;
    int32_t relativeIndent_ = 0;
    std::uint8_t readingOrder_ = 0;
};

// A cell format; its number format, font, fill, border and style format are
// shared objects of their lists.
class TXssXF : public TXLSStyleObject {
    QM_CLASS(TXssXF)
public:
    explicit TXssXF(TXLSStyleObjectList* owner = nullptr) : TXLSStyleObject(owner) {}

    // Apply flags.
    static constexpr std::uint8_t ApplyNumFmt = 1, ApplyFont = 2, ApplyFill = 4, ApplyBorder = 8,
                                  ApplyAlignment = 16, ApplyProtection = 32;

    void CalcHash() override;
    // Apply flags and the .xls type word are not compared.
    bool Equal(const TXLSStyleObject& other) const override;
    std::string DebugText(int32_t indent) const override;

    TXssCellAlignment& GetAlignment() { return alignment_; }
    const TXssCellAlignment& GetAlignment() const { return alignment_; }
    TXssNumberFormat* GetNumFmt() const { return numFmt_; }
    void SetNumFmt(TXssNumberFormat* v) { numFmt_ = v; }
    TXssFont* GetFont() const { return font_; }
    void SetFont(TXssFont* v) { font_ = v; }
    TXssFill* GetFill() const { return fill_; }
    void SetFill(TXssFill* v) { fill_ = v; }
    TXssBorder* GetBorder() const { return border_; }
    void SetBorder(TXssBorder* v) { border_ = v; }
    TXssXF* GetStyleXF() const { return styleXF_; }
    // Passing the format itself stores nullptr.
    void SetStyleXF(TXssXF* v) { styleXF_ = v == this ? nullptr : v; }
    std::uint8_t GetApplyFlags() const { return applyFlags_; }
    void SetApplyFlags(std::uint8_t v) { applyFlags_ = v; }
    // Bit 0 locked, bit 1 hidden.
    std::uint8_t GetProtection() const { return protection_; }
    void SetProtection(std::uint8_t v);
    bool GetQuotePrefix() const { return quotePrefix_; }
    void SetQuotePrefix(bool v);
    bool GetPivotButton() const { return pivotButton_; }
    void SetPivotButton(bool v);
    bool IsDefault() const { return Index == 0; }
    // Everything but the apply flags and the .xls type word.
    void Assign(const TXssXF& source);

    // Bytes 4-5 of the .xls XF record it was read from, written back unchanged.
    std::uint16_t BiffXFWord = 0;

private:
    TXssCellAlignment alignment_;
    std::uint8_t protection_ = 1;
    TXssNumberFormat* numFmt_ = nullptr;
    TXssFont* font_ = nullptr;
    TXssBorder* border_ = nullptr;
    TXssFill* fill_ = nullptr;
    TXssXF* styleXF_ = nullptr;
    std::uint8_t applyFlags_ = 0;
    bool quotePrefix_ = false;
    bool pivotButton_ = false;
};

// Cell formats; cells refer to them by position, so collected formats leave
// an empty slot instead of moving the rest.
class TXssXFs : public TXLSTypedStyleList<TXssXF> {
public:
    explicit TXssXFs(TXssDataStyleSheet* styleSheet) : StyleSheet(styleSheet) {}

    void AddDefaults() override;
    // Empties the list, adds the default format and points it at the default parts.
    void Clear() override;
    int32_t AddXF(std::unique_ptr<TXssXF> xf);
    TXssXF* GetDefaultXF() const { return GetItems(0); }
    // Frees the format and leaves its slot empty.
    void ReleaseSlot(TXssXF* xf);

    TXssDataStyleSheet* const StyleSheet;
};

class TXssCellStyle : public TXLSStyleObject {
    QM_CLASS(TXssCellStyle)
public:
    using TXLSStyleObject::TXLSStyleObject;
    void CalcHash() override;
    // Two styles without a format compare by their other fields.
    bool Equal(const TXLSStyleObject& other) const override;

    int32_t GetBuiltinId() const { return builtinId_; }
    void SetBuiltinId(int32_t v) { builtinId_ = v; }
    bool GetCustomBuiltin() const { return customBuiltin_; }
    void SetCustomBuiltin(bool v) { customBuiltin_ = v; }
    bool GetHidden() const { return hidden_; }
    void SetHidden(bool v) { hidden_ = v; }
    int32_t GetLevel() const { return level_; }
    void SetLevel(int32_t v) { level_ = v; }
    const std::string& GetName() const { return name_; }
    void SetName(const std::string& v) { name_ = v; }
    TXssXF* GetXF() const { return xf_; }
    void SetXF(TXssXF* v) { xf_ = v; }

private:
    int32_t builtinId_ = 0;
    bool customBuiltin_ = false;
    bool hidden_ = false;
    int32_t level_ = 0;
    std::string name_;
    TXssXF* xf_ = nullptr;
};

class TXssCellStyles : public TXLSTypedStyleList<TXssCellStyle> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override;
    // The first style of that name, ignoring case; nullptr when none.
    TXssCellStyle* Find(std::string_view name) const;
    TXssCellStyle* FindOrAdd(const std::string& name);
};

// A differential format: each part optional and owned.
class TXssDXF : public TXLSStyleObject {
    QM_CLASS(TXssDXF)
public:
    using TXLSStyleObject::TXLSStyleObject;
    void CalcHash() override;
    bool Equal(const TXLSStyleObject& other) const override;

    // Each raises "DXF-><Part> is allready set" when the part exists.
    TXssFont* CreateFont();
    TXssNumberFormat* CreateNumFmt();
    TXssFill* CreateFill();
    TXssBorder* CreateBorder();
    TXssCellAlignment* CreateAlignment();

    TXssFont* GetFont() const { return font_.get(); }
    TXssNumberFormat* GetNumFmt() const { return numFmt_.get(); }
    TXssFill* GetFill() const { return fill_.get(); }
    TXssBorder* GetBorder() const { return border_.get(); }
    TXssCellAlignment* GetAlignment() const { return alignment_.get(); }
    std::uint8_t GetProtection() const { return Protection; }

    std::uint8_t Protection = 0;
    // The format has a protection of its own; without one none is written.
    bool HasProtection = false;

private:
    std::unique_ptr<TXssFont> font_;
    std::unique_ptr<TXssNumberFormat> numFmt_;
    std::unique_ptr<TXssFill> fill_;
    std::unique_ptr<TXssBorder> border_;
    std::unique_ptr<TXssCellAlignment> alignment_;
};

class TXssDXFs : public TXLSTypedStyleList<TXssDXF> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override {}
};

class TXssTableStyleElement {
public:
    std::uint8_t GetType() const { return type_; }
    void SetType(std::uint8_t v) { type_ = v; }
    int32_t GetSize() const { return size_; }
    void SetSize(int32_t v) { size_ = v; }
    TXssDXF* GetDXF() const { return dxf_; }
    void SetDXF(TXssDXF* v) { dxf_ = v; }

private:
    std::uint8_t type_ = 255;  // not set
    int32_t size_ = 1;
    TXssDXF* dxf_ = nullptr;   // shared
};

class TXssTableStyleElements {
public:
    TXssTableStyleElement* Add();
    TXssTableStyleElement* GetItems(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }

private:
    std::vector<std::unique_ptr<TXssTableStyleElement>> items_;
};

class TXssTableStyle : public TXLSStyleObject {
    QM_CLASS(TXssTableStyle)
public:
    using TXLSStyleObject::TXLSStyleObject;
    void CalcHash() override;
    bool Equal(const TXLSStyleObject& other) const override;

    const std::string& GetName() const { return name_; }
    void SetName(const std::string& v) { name_ = v; }
    bool GetPivot() const { return pivot_; }
    void SetPivot(bool v) { pivot_ = v; }
    bool GetTable() const { return table_; }
    void SetTable(bool v) { table_ = v; }
    TXssTableStyleElements& GetElements() { return elements_; }
    const TXssTableStyleElements& GetElements() const { return elements_; }

private:
    std::string name_;
    bool pivot_ = true;
    bool table_ = true;
    TXssTableStyleElements elements_;
};

class TXssTableStyles : public TXLSTypedStyleList<TXssTableStyle> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override {}
    // Also forgets both default style names.
    void Clear() override;
    // A new table style; its Owner stays unset.
    TXssTableStyle* Add();

    std::string DefaultTableStyle;
    std::string DefaultPivotStyle;
};

class TXssDataStyleSheet : public TXssData {
public:
    TXssDataStyleSheet();
    ~TXssDataStyleSheet() override;
    TXssDataStyleSheet(const TXssDataStyleSheet&) = delete;
    TXssDataStyleSheet& operator=(const TXssDataStyleSheet&) = delete;

    // Back to the defaults: lists with their default items, one default cell
    // format in each format list, the default palette.
    void Clear();
    void SetXFDefaults(TXssXF& xf);
    // Resolves every indexed colour through this workbook's palette.
    void ApplyPalette();
    // Collects what nothing uses and renumbers every list.
    void Compact();
    void GetPixelsPerInch(int32_t& horizontal, int32_t& vertical) const;
    void SetTextMetrics(const TXssTextMetrics* metrics);

    TXssXFs XFs{this};
    TXssDXFs DXFs;
    TXssXFs StyleXFs{this};
    TXssNumberFormats NumFmts;
    TXssFonts Fonts;
    TXssFills Fills;
    TXssBorders Borders;
    TXssCellStyles CellStyles;
    TXssTableStyles TableStyles;
    TXssColorObjs Colors;
    TXssIndexColorObjs IndexedColors;
    std::unique_ptr<TXssXFEditor> XFEditor;
    // The palette indexed colours resolve through; starts as DefaultPalette.
    TXssPalette Palette = DefaultPalette;
    // Answers the screen resolution (horizontal, vertical); 96 both when unset.
    std::function<void(int32_t& horizontal, int32_t& vertical)> OnGetPixelsPerInch;
};

}  // namespace qm
