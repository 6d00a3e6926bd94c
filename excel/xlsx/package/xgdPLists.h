#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UDateTime.h"
#include "foundation/UStringList.h"

namespace qm {

class TXgdWriteXML;

// Lists of schema values that the generated element classes hold: values written as a run of
// text elements (the vectors of the document properties) and attributes whose value is a
// delimited list. Each converts between its items and text with the XML conversions.
class TBaseXgdList {
public:
    using TOnError = std::function<void(TBaseXgdList&)>;

    virtual ~TBaseXgdList() = default;

    char Delimiter = ' ';
    // Called for each item of a delimited text that does not convert (the item is skipped).
    TOnError OnError;

    virtual std::string GetAsString(int32_t index) const = 0;
    virtual void SetAsString(int32_t index, std::string_view text) = 0;
    // Appends an item converted from text (raising or lenient, as the class says).
    virtual int32_t AddAsString(std::string_view text) = 0;
    virtual void SetDelimiter(char delimiter) { Delimiter = delimiter; }
    virtual std::string GetDelimitedText() const = 0;
    virtual void SetDelimitedText(std::string_view text) = 0;
    virtual int32_t GetCount() const = 0;
    virtual void Clear() = 0;

    // One text element per item: WriteTextTag(tag, GetAsString(i)).
    void WriteAsElements(TXgdWriteXML& writer, std::string_view tag) const;

protected:
    // Raises "List index out of bounds (<i>)" outside 0..GetCount()-1.
    void CheckIndex(int32_t index) const;
};

// Items held by value; the conversions are the subclass's.
template <typename T>
class TItemXgdList : public TBaseXgdList {
public:
    int32_t Add(T value) {
        items_.push_back(value);
        return static_cast<int32_t>(items_.size()) - 1;
    }
    int32_t AddAsString(std::string_view text) override { return Add(FromText(text)); }
    T Items(int32_t index) const {
        CheckIndex(index);
        return items_[static_cast<std::size_t>(index)];
    }

    std::string GetAsString(int32_t index) const override { return ToText(Items(index)); }
    void SetAsString(int32_t index, std::string_view text) override {
        CheckIndex(index);
        items_[static_cast<std::size_t>(index)] = FromText(text);
    }
    std::string GetDelimitedText() const override {
        std::string text;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (i > 0) text += ' ';
            text += ToDelimited(items_[i]);
        }
        return text;
    }
    void SetDelimitedText(std::string_view text) override;
    int32_t GetCount() const override { return static_cast<int32_t>(items_.size()); }
    void Clear() override { items_.clear(); }

protected:
    // The conversion of AddAsString and SetAsString (raising or lenient, as the class says).
    virtual T FromText(std::string_view text) const = 0;
    // The conversion of one item of a delimited text.
    virtual bool TryFromText(std::string_view text, T& value) const = 0;
    virtual std::string ToText(T value) const = 0;
    virtual std::string ToDelimited(T value) const { return ToText(value); }

private:
    std::vector<T> items_;
};

class TBooleanXgdList : public TItemXgdList<bool> {
protected:
    bool FromText(std::string_view text) const override;
    bool TryFromText(std::string_view text, bool& value) const override;
    std::string ToText(bool value) const override { return value ? "true" : "false"; }
    std::string ToDelimited(bool value) const override { return value ? "True" : "False"; }
};

class TExtendedXgdList : public TItemXgdList<double> {
protected:
    double FromText(std::string_view text) const override;
    bool TryFromText(std::string_view text, double& value) const override;
    std::string ToText(double value) const override;
};

// 32-bit integers; text that is not one raises EConvertError.
class TLongwordXgdList : public TItemXgdList<int32_t> {
protected:
    int32_t FromText(std::string_view text) const override;
    bool TryFromText(std::string_view text, int32_t& value) const override;
    std::string ToText(int32_t value) const override { return std::to_string(value); }
};

class TTDateTimeXgdList : public TItemXgdList<TDateTime> {
public:
    // Only the empty text: any other raises "Not implemented: TryXmlStrToDateTime".
    void SetDelimitedText(std::string_view text) override;

protected:
    TDateTime FromText(std::string_view text) const override;
    bool TryFromText(std::string_view text, TDateTime& value) const override;
    std::string ToText(TDateTime value) const override;
    std::string ToDelimited(TDateTime value) const override;
};

// Texts; also carries the ready-made namespace declarations of a root element.
class TStringXgdList : public TBaseXgdList {
public:
    TStringXgdList();

    int32_t Add(std::string_view text);
    // Appends 'name="value" ' (the value as it stands), ready for TXgdWriteXML::AddRawAttributes.
    int32_t AddNameValue(std::string_view name, std::string_view value);
    const std::string& GetItems(int32_t index) const;
    // Case-insensitive; -1 when absent.
    int32_t IndexOf(std::string_view text) const { return static_cast<int32_t>(list_.IndexOf(text)); }
    // Every item followed by CR LF.
    std::string GetText() const { return list_.Text(); }

    std::string GetAsString(int32_t index) const override { return GetItems(index); }
    void SetAsString(int32_t index, std::string_view text) override;
    int32_t AddAsString(std::string_view text) override { return Add(text); }
    void SetDelimiter(char delimiter) override;
    // Items joined by Delimiter; one holding the delimiter or '"' is quoted with '"' doubled.
    std::string GetDelimitedText() const override;
    void SetDelimitedText(std::string_view text) override;
    int32_t GetCount() const override { return static_cast<int32_t>(list_.Count()); }
    void Clear() override { list_.Clear(); }

private:
    // Its delimiter follows Delimiter, which callers may also set directly.
    mutable TStringList list_;
};

template <typename T>
void TItemXgdList<T>::SetDelimitedText(std::string_view text) {
    Clear();
    std::string rest(text);
    while (!rest.empty()) {
        const std::size_t at = rest.find(Delimiter);
        const std::string item = rest.substr(0, at);
        rest.erase(0, at == std::string::npos ? rest.size() : at + 1);
        T value{};
        if (TryFromText(item, value))
            Add(value);
        else if (OnError)
            OnError(*this);
    }
}

}  // namespace qm
