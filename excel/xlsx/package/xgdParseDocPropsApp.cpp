/*
 * Reads and writes the extended document properties, together with the vt: variants, vectors and
 * arrays they contain. A ChildForTag override compares the current tag with the names it knows.
 * Plain values are stored in a member and the same object is returned, so it stays the current
 * element; structured children are returned through Matched and take over. CountContent and
 * WriteChildren walk the same members with matching rules for what counts as absent. Variants are
 * written according to their xfChildren flag and not their members, so Flags must be up to date
 * before writing.
 */
#include "excel/xlsx/package/xgdParseDocPropsApp.h"

#include <charconv>

#include "foundation/UUtf8.h"

namespace qm::xgdParseDocPropsApp {

namespace {

// The byte sum and RS hash of a name, as the reader computes them for a tag.
constexpr int32_t Sum(std::string_view name) {
    // The cast matters where char is signed: a byte from 0x80 up would otherwise lower the sum.
    // Example: "size" gives 115+105+122+101 = 443.
    int32_t sum = 0;
    for (char c : name) sum += static_cast<unsigned char>(c);
    return sum;
}
constexpr int32_t RS(std::string_view name) {
    // Unsigned on purpose: the products wrap modulo 2^32, which is defined, while signed overflow
    // would not be allowed in a constant expression. The multiplier a changes after each byte, so
    // unlike in Sum the order of the letters counts.
    uint32_t h = 0, a = 63689;
    for (char c : name) {
        h = h * a + static_cast<unsigned char>(c);
        a *= 378551u;
    }
    return static_cast<int32_t>(h);
}
// Pins the function to a fixed result at compile time. A slip in the arithmetic would otherwise
// show only as tags that no longer match the reader's hash.
static_assert(static_cast<uint32_t>(RS("Properties")) == 0xDF9CD057u);

// A decimal 32-bit integer, 0 for any other text (a number too large for 32 bits too).
int32_t DecimalOr0(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus sign, so the plus has to go first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: the error code catches empty text and overflow, the end pointer
    // catches trailing characters. " +42 " gives 42, "12a" stops at the 'a' and gives 0,
    // "3000000000" is out of range and gives 0.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Case does not matter, so "TRUE" and "T" count as true. Blanks are not trimmed, unlike in
// DecimalOr0, and any other text is false.
bool TrueText(std::string_view text) {
    const std::string lower = UUtf8::AsciiLower(text);
    return lower == "true" || lower == "1" || lower == "t";
}

// One table serves two numberings, kept apart by the prefix passed to Find: "bstr" is 13 for a
// vector (stvbt) and 12 for an array (stabt). The numbers are also the positions in the two text
// arrays below, so a change to one side needs the same change to the other. The table is built
// once, on first use.
const TXGDEnumNames& BaseTypeNames() {
    static const TXGDEnumNames names = [] {
        return TXGDEnumNames{
            {"stvbtVariant", 0}, {"stvbtI1", 1},     {"stvbtI2", 2},     {"stvbtI4", 3},        {"stvbtI8", 4},
            {"stvbtUi1", 5},     {"stvbtUi2", 6},    {"stvbtUi4", 7},    {"stvbtUi8", 8},       {"stvbtR4", 9},
            {"stvbtR8", 10},     {"stvbtLpstr", 11}, {"stvbtLpwstr", 12}, {"stvbtBstr", 13},    {"stvbtDate", 14},
            {"stvbtFiletime", 15}, {"stvbtBool", 16}, {"stvbtCy", 17},   {"stvbtError", 18},    {"stvbtClsid", 19},
            {"stvbtCf", 20},
            {"stabtVariant", 0}, {"stabtI1", 1},     {"stabtI2", 2},     {"stabtI4", 3},        {"stabtInt", 4},
            {"stabtUi1", 5},     {"stabtUi2", 6},    {"stabtUi4", 7},    {"stabtUint", 8},      {"stabtR4", 9},
            {"stabtR8", 10},     {"stabtDecimal", 11}, {"stabtBstr", 12}, {"stabtDate", 13},    {"stabtBool", 14},
            {"stabtCy", 15},     {"stabtError", 16}};
    }();
    return names;
}

// A child of a vector or an array: a vt:variant appended to its variants (the new current
// element), or a value appended to the list of its kind (by byte sum and name); nullptr for any
// other tag.
TXGDBase* ValueChild(TXGDReader& reader, TXGDBase& owner, std::unique_ptr<TCT_VariantXgdList>& variants,
                     const TTaggedList* lists, std::size_t count) {
    const int32_t sum = reader.GetTagHashSum();
    const std::string_view tag = reader.GetQualifiedTag();
    if (sum == Sum("vt:variant") && tag == "vt:variant") {
        // The list is made only when the first variant arrives; a null pointer means there are
        // none.
        if (!variants) variants = std::make_unique<TCT_VariantXgdList>(owner.Document);
        TCT_Variant* variant = variants->Add();
        // This path does not go through Matched, so the new variant is marked as read here.
        variant->Flags = TXGDBase::xfRead;
        return variant;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The integer compare rejects nearly all candidates cheaply; the string compare settles
        // names whose sums are equal.
        if (Sum(lists[i].tag) == sum && tag == lists[i].tag) {
            lists[i].list->AddAsString(reader.GetText());
            // A value has no object of its own. Returning the owner keeps the vector or array
            // current, so its next child comes back to the same ChildForTag.
            return &owner;
        }
    }
    return nullptr;
}

// Indexed by baseType: position 11 is "lpstr", as stvbtLpstr is 11 in BaseTypeNames. The order
// must not change on its own.
constexpr const char* kVectorBaseTypeText[] = {"variant", "i1",   "i2",   "i4",    "i8",  "ui1",      "ui2",
                                               "ui4",     "ui8",  "r4",   "r8",    "lpstr", "lpwstr", "bstr",
                                               "date",    "filetime", "bool", "cy", "error", "clsid",  "cf"};
constexpr const char* kArrayBaseTypeText[] = {"variant", "i1", "i2", "i4",      "int",  "ui1",  "ui2", "ui4",  "uint",
                                              "r4",      "r8", "decimal", "bstr", "date", "bool", "cy", "error"};

// The Count overloads decide what is absent: an empty string, zero or false counts 0. The Text
// overloads below apply the same tests, so a value that is counted is also written.
int32_t Count(const std::string& s) {
    return s.empty() ? 0 : 1;
}
int32_t Count(int32_t i) {
    return i != 0 ? 1 : 0;
}
int32_t Count(bool b) {
    return b ? 1 : 0;
}
int32_t Count(double d) {
    return d != 0 ? 1 : 0;
}
// For an optional, presence counts and not the value: a vt:i4 that was read as 0 still counts 1
// and is written back as "0".
template <typename T>
int32_t Count(const std::optional<T>& v) {
    return v.has_value() ? 1 : 0;
}

void Text(TXgdWriteXML& w, const char* tag, const std::string& s) {
    if (!s.empty()) w.WriteTextTag(tag, s);
}
void Text(TXgdWriteXML& w, const char* tag, int32_t i) {
    if (i != 0) w.WriteTextTag(tag, std::to_string(i));
}
// True goes out as "1", which TrueText reads back; false is left out, and a missing element leaves
// the member false.
void Text(TXgdWriteXML& w, const char* tag, bool b) {
    if (b) w.WriteTextTag(tag, "1");
}
void Text(TXgdWriteXML& w, const char* tag, const std::optional<int32_t>& i) {
    if (i) w.WriteTextTag(tag, std::to_string(*i));
}
void Text(TXgdWriteXML& w, const char* tag, const std::optional<double>& d) {
    if (d) w.WriteTextTag(tag, xgdPUtils::XmlFloatToStr(*d));
}
// Date zero stands for "no date" and is not written.
void DateText(TXgdWriteXML& w, const char* tag, TDateTime d) {
    if (d != 0) w.WriteTextTag(tag, xgdPUtils::XmlDateTimeToStr(d));
}

// The variants of a vector or an array: each with its content, or as an empty element.
int32_t CountVariants(const std::unique_ptr<TCT_VariantXgdList>& variants) {
    return variants ? variants->CountContent() : 0;
}
void WriteVariants(TXgdWriteXML& w, const std::unique_ptr<TCT_VariantXgdList>& variants) {
    if (!variants) return;
    for (int32_t i = 0; i < variants->Count(); ++i) {
        TCT_Variant& v = *variants->Items(i);
        // A variant without content still gets an empty element. Skipping it would shift the
        // variants after it and make their number disagree with the size attribute of the vector.
        if (v.Flags & TXGDBase::xfChildren) {
            w.BeginTag("vt:variant");
            v.WriteChildren(w);
            w.EndTag();
        } else {
            w.WriteSimpleTag("vt:variant");
        }
    }
}

}  // namespace

void TCT_AttributedNumber::WriteAttributes(TXgdWriteXML& writer) {
    if (!Attribute.empty()) writer.AddAttribute(attributeName_, Attribute);
}

void TCT_AttributedNumber::ReadAttributes(const TXgdXMLAttributeList& attributes) {
    if (attributes.GetCount() == 0) return;
    // The one expected attribute name is given per object in attributeName_, so the same class
    // serves elements whose attributes differ.
    if (attributes.NameView(0) == attributeName_)
        Attribute = attributes.GetValue(0);
    else
        UnknownAttribute(attributes.NameView(0));
}

void TCT_AttributedNumber::WriteAs(TXgdWriteXML& writer, std::string_view tag) {
    // The attribute has to be handed to the writer before the text tag, since WriteTextTag puts
    // out the whole element in one call.
    WriteAttributes(writer);
    writer.WriteTextTag(tag, std::to_string(Content));
}

// Only the four plain members are built here. Variant, Vector and Array start out null and are
// made on demand: a variant that built its nested variant in the constructor would recurse without
// end.
TCT_Variant::TCT_Variant(TXGDDocBase* document)
    : TXGDBase(document, 35, 0), Empty(document), Null(document), Vstream(document), Cf(document) {}

TCT_Variant::~TCT_Variant() = default;

int32_t TCT_Variant::CountContent() {
    // The nested objects are counted through their own CountContent, which also refreshes their
    // counts on the way down.
    int32_t n = (Variant ? Variant->CountContent() : 0) + (Vector ? Vector->CountContent() : 0) +
                (Array ? Array->CountContent() : 0);
    n += Count(Blob) + Count(Oblob);
    n += Count(I1) + Count(I2) + Count(I4) + Count(I8) + Count(Int) + Count(Ui1) + Count(Ui2) + Count(Ui4) +
         Count(Ui8) + Count(Uint);
    n += Count(R4) + Count(R8) + Count(Decimal);
    n += Count(Lpstr) + Count(Lpwstr) + Count(Bstr) + Count(Date) + Count(Filetime) + Count(Bool) + Count(Cy) +
         Count(Error);
    n += Count(Stream) + Count(Ostream) + Count(Storage) + Count(Ostorage);
    n += Vstream.CountContent() + Count(Clsid) + Cf.CountContent();
    return SetCounts(0, 0, n);
}

TXGDBase* TCT_Variant::ChildForTag(TXGDReader& reader) {
    const std::string_view tag = reader.GetQualifiedTag();
    // Copied once, so the text the lambdas and cases share no longer depends on the reader.
    const std::string text(reader.GetText());
    // The three lambdas store a value and return this variant, which therefore stays the current
    // element. They differ in the conversion: number takes a 32-bit integer, real a floating-point
    // value, assign a value that is converted already.
    const auto number = [&](std::optional<int32_t>& member) {
        member = DecimalOr0(text);
        return this;
    };
    const auto real = [&](std::optional<double>& member) {
        member = xgdPUtils::XmlStrToFloat(text);
        return this;
    };
    const auto assign = [&](auto& member, auto value) {
        member = value;
        return this;
    };
    // The case labels are compile-time hashes of the qualified names, so two listed tags with
    // equal hashes would not compile. The string compare in each case guards against an unlisted
    // tag with the same hash; a mismatch breaks out to UnknownElement.
    switch (reader.GetTagHashRS()) {
        case RS("vt:variant"):
            if (tag != "vt:variant") break;
            // A second vt:variant in the same parent reuses the object, so its values land on top
            // of the first one's. The vector and array cases below work the same way.
            if (!Variant) Variant = std::make_unique<TCT_Variant>(Document);
            return Matched(reader, Variant.get());
        case RS("vt:vector"):
            if (tag != "vt:vector") break;
            if (!Vector) Vector = std::make_unique<TCT_Vector>(Document);
            return Matched(reader, Vector.get());
        case RS("vt:array"):
            if (tag != "vt:array") break;
            if (!Array) Array = std::make_unique<TCT_Array>(Document);
            return Matched(reader, Array.get());
        case RS("vt:blob"): if (tag == "vt:blob") return assign(Blob, DecimalOr0(text)); break;
        case RS("vt:oblob"): if (tag == "vt:oblob") return assign(Oblob, DecimalOr0(text)); break;
        case RS("vt:empty"): if (tag == "vt:empty") return Matched(reader, &Empty); break;
        case RS("vt:null"): if (tag == "vt:null") return Matched(reader, &Null); break;
        case RS("vt:i1"): if (tag == "vt:i1") return number(I1); break;
        case RS("vt:i2"): if (tag == "vt:i2") return number(I2); break;
        case RS("vt:i4"): if (tag == "vt:i4") return number(I4); break;
        case RS("vt:i8"): if (tag == "vt:i8") return number(I8); break;
        case RS("vt:int"): if (tag == "vt:int") return number(Int); break;
        case RS("vt:ui1"): if (tag == "vt:ui1") return number(Ui1); break;
        case RS("vt:ui2"): if (tag == "vt:ui2") return number(Ui2); break;
        case RS("vt:ui4"): if (tag == "vt:ui4") return number(Ui4); break;
        case RS("vt:ui8"): if (tag == "vt:ui8") return number(Ui8); break;
        case RS("vt:uint"): if (tag == "vt:uint") return number(Uint); break;
        case RS("vt:r4"): if (tag == "vt:r4") return real(R4); break;
        case RS("vt:r8"): if (tag == "vt:r8") return real(R8); break;
        case RS("vt:decimal"): if (tag == "vt:decimal") return real(Decimal); break;
        case RS("vt:lpstr"): if (tag == "vt:lpstr") return assign(Lpstr, text); break;
        case RS("vt:lpwstr"): if (tag == "vt:lpwstr") return assign(Lpwstr, text); break;
        case RS("vt:bstr"): if (tag == "vt:bstr") return assign(Bstr, text); break;
        case RS("vt:date"): if (tag == "vt:date") return assign(Date, xgdPUtils::XmlStrToDateTime(text)); break;
        case RS("vt:filetime"):
            if (tag == "vt:filetime") return assign(Filetime, xgdPUtils::XmlStrToDateTime(text));
            break;
        case RS("vt:bool"): if (tag == "vt:bool") return assign(Bool, TrueText(text)); break;
        case RS("vt:cy"): if (tag == "vt:cy") return assign(Cy, text); break;
        case RS("vt:error"): if (tag == "vt:error") return assign(Error, text); break;
        case RS("vt:stream"): if (tag == "vt:stream") return assign(Stream, DecimalOr0(text)); break;
        case RS("vt:ostream"): if (tag == "vt:ostream") return assign(Ostream, DecimalOr0(text)); break;
        case RS("vt:storage"): if (tag == "vt:storage") return assign(Storage, DecimalOr0(text)); break;
        case RS("vt:ostorage"): if (tag == "vt:ostorage") return assign(Ostorage, DecimalOr0(text)); break;
        case RS("vt:vstream"):
            if (tag != "vt:vstream") break;
            // The element's text is stored here, before Matched, because TCT_AttributedNumber
            // itself reads only its attribute. The vt:cf case does the same.
            Vstream.Content = DecimalOr0(text);
            return Matched(reader, &Vstream);
        case RS("vt:clsid"): if (tag == "vt:clsid") return assign(Clsid, text); break;
        case RS("vt:cf"):
            if (tag != "vt:cf") break;
            Cf.Content = DecimalOr0(text);
            return Matched(reader, &Cf);
    }
    return UnknownElement(reader);
}

void TCT_Variant::WriteChildren(TXgdWriteXML& w) {
    // The & binds tighter than &&, so this reads as "present and with its children flag set".
    // Unlike in WriteVariants, a nested variant without children is left out altogether.
    if (Variant && Variant->Flags & xfChildren) {
        w.BeginTag("vt:variant");
        Variant->WriteChildren(w);
        w.EndTag();
    }
    if (Vector) WriteElement(w, "vt:vector", *Vector);
    if (Array) WriteElement(w, "vt:array", *Array);
    // From here on the members go out in this fixed order, whatever order they were read in; the
    // Text overloads drop the absent ones.
    Text(w, "vt:blob", Blob);
    Text(w, "vt:oblob", Oblob);
    Text(w, "vt:i1", I1);
    Text(w, "vt:i2", I2);
    Text(w, "vt:i4", I4);
    Text(w, "vt:i8", I8);
    Text(w, "vt:int", Int);
    Text(w, "vt:ui1", Ui1);
    Text(w, "vt:ui2", Ui2);
    Text(w, "vt:ui4", Ui4);
    Text(w, "vt:ui8", Ui8);
    Text(w, "vt:uint", Uint);
    Text(w, "vt:r4", R4);
    Text(w, "vt:r8", R8);
    Text(w, "vt:decimal", Decimal);
    Text(w, "vt:lpstr", Lpstr);
    Text(w, "vt:lpwstr", Lpwstr);
    Text(w, "vt:bstr", Bstr);
    DateText(w, "vt:date", Date);
    DateText(w, "vt:filetime", Filetime);
    Text(w, "vt:bool", Bool);
    Text(w, "vt:cy", Cy);
    Text(w, "vt:error", Error);
    Text(w, "vt:stream", Stream);
    Text(w, "vt:ostream", Ostream);
    Text(w, "vt:storage", Storage);
    Text(w, "vt:ostorage", Ostorage);
    // Assigned decides here instead of a test for zero, as the number comes with an attribute that
    // may need writing too.
    if (Vstream.Assigned()) Vstream.WriteAs(w, "vt:vstream");
    Text(w, "vt:clsid", Clsid);
    if (Cf.Assigned()) Cf.WriteAs(w, "vt:cf");
}

TCT_VariantXgdList& TCT_Vector::CreateVariants() {
    // Always starts a new list and destroys an existing one, so references from an earlier call
    // become invalid. Reading does not come through here: ValueChild keeps the list it finds.
    Variants = std::make_unique<TCT_VariantXgdList>(Document);
    return *Variants;
}

// The one table behind clearing, counting, reading and writing of the simple value lists, so a new
// kind added here is covered in all four. Its order is the order of writing. The entries point at
// members of this object, so the table is built per call and must not outlive the object.
std::array<TTaggedList, 19> TCT_Vector::TaggedLists() {
    return {{{&I1, "vt:i1"},       {&I2, "vt:i2"},       {&I4, "vt:i4"},         {&I8, "vt:i8"},   {&Ui1, "vt:ui1"},
             {&Ui2, "vt:ui2"},     {&Ui4, "vt:ui4"},     {&Ui8, "vt:ui8"},       {&R4, "vt:r4"},   {&R8, "vt:r8"},
             {&Lpstr, "vt:lpstr"}, {&Lpwstr, "vt:lpwstr"}, {&Bstr, "vt:bstr"},   {&Date, "vt:date"},
             {&Filetime, "vt:filetime"}, {&Bool, "vt:bool"}, {&Cy, "vt:cy"},     {&Error, "vt:error"},
             {&Clsid, "vt:clsid"}}};
}

void TCT_Vector::Clear() {
    Flags = 0;
    // The list object stays and is only emptied; a cleared vector can therefore have a non-null
    // Variants with no items.
    if (Variants) Variants->Clear();
    for (const TTaggedList& t : TaggedLists()) t.list->Clear();
    Cf.Clear();
    // 255 means "no base type". It lies beyond the name table, so WriteAttributes leaves the
    // attribute out and CountContent does not count it.
    baseType = 255;
    size = 0;
}

int32_t TCT_Vector::CountContent() {
    int32_t children = CountVariants(Variants) + Cf.CountContent();
    for (const TTaggedList& t : TaggedLists()) children += t.list->GetCount();
    // Example: a vector of three vt:lpstr with size 3 and base type 11 reports two attributes and
    // three children.
    return SetCounts((baseType != 255 ? 1 : 0) + Count(size), 0, children);
}

TXGDBase* TCT_Vector::ChildForTag(TXGDReader& reader) {
    // vt:cf is handled ahead of the tables because it carries an attribute besides its number and
    // so needs an object per item, where the other kinds need only a list entry.
    if (reader.GetTagHashSum() == Sum("vt:cf") && reader.GetQualifiedTag() == "vt:cf") {
        TCT_Cf* cf = Cf.Add();
        cf->Content = DecimalOr0(reader.GetText());
        return Matched(reader, cf);
    }
    const std::array<TTaggedList, 19> lists = TaggedLists();
    TXGDBase* child = ValueChild(reader, *this, Variants, lists.data(), lists.size());
    return child ? child : UnknownElement(reader);
}

void TCT_Vector::ReadAttributes(const TXgdXMLAttributeList& attributes) {
    for (int32_t i = 0; i < attributes.GetCount(); ++i) {
        const std::string_view name = attributes.NameView(i);
        const int32_t sum = attributes.GetNameHashSum(i);
        if (sum == Sum("size") && name == "size")
            size = DecimalOr0(attributes.GetValue(i));
        else if (sum == Sum("baseType") && name == "baseType")
            baseType = BaseTypeNames().Find("stvbt", attributes.GetValue(i));
        else
            UnknownAttribute(name);
    }
}

void TCT_Vector::WriteAttributes(TXgdWriteXML& w) {
    if (baseType < std::size(kVectorBaseTypeText)) w.AddAttribute("baseType", kVectorBaseTypeText[baseType]);
    // Written even when it is 0, and straight from the member: code that adds items to the vector
    // has to set size itself.
    w.AddAttribute("size", std::to_string(size));
}

void TCT_Vector::WriteChildren(TXgdWriteXML& w) {
    WriteVariants(w, Variants);
    // Items go out grouped by kind: variants first, then the lists in table order, then vt:cf.
    // Order is kept within a kind but not between kinds.
    for (const TTaggedList& t : TaggedLists()) t.list->WriteAsElements(w, t.tag);
    for (int32_t i = 0; i < Cf.Count(); ++i) Cf.Items(i)->WriteAs(w, "vt:cf");
}

TCT_VariantXgdList& TCT_Array::CreateVariants() {
    Variants = std::make_unique<TCT_VariantXgdList>(Document);
    return *Variants;
}

// The counterpart of the vector's table, with the same role and lifetime. The set differs: an
// array has int, uint and decimal, but no i8, ui8, lpstr, lpwstr, filetime or clsid.
std::array<TTaggedList, 16> TCT_Array::TaggedLists() {
    return {{{&I1, "vt:i1"},     {&I2, "vt:i2"},     {&I4, "vt:i4"},           {&Int, "vt:int"},
             {&Ui1, "vt:ui1"},   {&Ui2, "vt:ui2"},   {&Ui4, "vt:ui4"},         {&Uint, "vt:uint"},
             {&R4, "vt:r4"},     {&R8, "vt:r8"},     {&Decimal, "vt:decimal"}, {&Bstr, "vt:bstr"},
             {&Date, "vt:date"}, {&Bool, "vt:bool"}, {&Error, "vt:error"},     {&Cy, "vt:cy"}}};
}

int32_t TCT_Array::CountContent() {
    int32_t children = CountVariants(Variants);
    for (const TTaggedList& t : TaggedLists()) children += t.list->GetCount();
    return SetCounts((baseType != 255 ? 1 : 0) + Count(lBounds) + Count(uBounds), 0, children);
}

TXGDBase* TCT_Array::ChildForTag(TXGDReader& reader) {
    const std::array<TTaggedList, 16> lists = TaggedLists();
    TXGDBase* child = ValueChild(reader, *this, Variants, lists.data(), lists.size());
    return child ? child : UnknownElement(reader);
}

void TCT_Array::ReadAttributes(const TXgdXMLAttributeList& attributes) {
    for (int32_t i = 0; i < attributes.GetCount(); ++i) {
        const std::string_view name = attributes.NameView(i);
        const int32_t sum = attributes.GetNameHashSum(i);
        if (sum == Sum("lBounds") && name == "lBounds")
            lBounds = DecimalOr0(attributes.GetValue(i));
        else if (sum == Sum("uBounds") && name == "uBounds")
            uBounds = DecimalOr0(attributes.GetValue(i));
        else if (sum == Sum("baseType") && name == "baseType")
            baseType = BaseTypeNames().Find("stabt", attributes.GetValue(i));
        else
            UnknownAttribute(name);
    }
}

void TCT_Array::WriteAttributes(TXgdWriteXML& w) {
    // Both bounds are always written, since 0 is an ordinary lower bound; only the base type can
    // be left out.
    w.AddAttribute("lBounds", std::to_string(lBounds));
    w.AddAttribute("uBounds", std::to_string(uBounds));
    if (baseType < std::size(kArrayBaseTypeText)) w.AddAttribute("baseType", kArrayBaseTypeText[baseType]);
}

void TCT_Array::WriteChildren(TXgdWriteXML& w) {
    WriteVariants(w, Variants);
    for (const TTaggedList& t : TaggedLists()) t.list->WriteAsElements(w, t.tag);
}

void TCT_VectorHolder::Clear() {
    Flags = 0;
    Vector.Clear();
}

TXGDBase* TCT_VectorHolder::ChildForTag(TXGDReader& reader) {
    // With a single possible child a plain compare is enough. The vector is a member, so it exists
    // even when the element was never read.
    if (reader.GetQualifiedTag() == "vt:vector") return Matched(reader, &Vector);
    return UnknownElement(reader);
}

TXGDBase* TCT_DigSigBlob::ChildForTag(TXGDReader& reader) {
    if (reader.GetQualifiedTag() != "vt:blob") return UnknownElement(reader);
    Blob = DecimalOr0(reader.GetText());
    // The number is stored and this object stays current; no child object is made for vt:blob.
    return this;
}

void TCT_DigSigBlob::WriteChildren(TXgdWriteXML& writer) {
    Text(writer, "vt:blob", Blob);
}

// Brings the object back to its unread state so that it can be filled again. A new property has to
// be added here, in CountContent, in the table of ChildForTag and in WriteChildren; one missed
// here would carry its old value into the next document.
void TCT_Properties::Clear() {
    Flags = 0;
    for (std::string* s : {&Template, &Manager, &Company, &PresentationFormat, &HyperlinkBase, &Application, &AppVersion})
        s->clear();
    for (int32_t* i : {&Pages, &Words, &Characters, &Lines, &Paragraphs, &Slides, &Notes, &TotalTime, &HiddenSlides,
                       &MMClips, &CharactersWithSpaces, &DocSecurity})
        *i = 0;
    ScaleCrop = LinksUpToDate = SharedDoc = HyperlinksChanged = false;
    HeadingPairs.Clear();
    TitlesOfParts.Clear();
    HLinks.Clear();
    DigSig.Clear();
}

int32_t TCT_Properties::CountContent() {
    int32_t n = 0;
    for (const std::string* s :
         {&Template, &Manager, &Company, &PresentationFormat, &HyperlinkBase, &Application, &AppVersion})
        n += Count(*s);
    for (const int32_t* i : {&Pages, &Words, &Characters, &Lines, &Paragraphs, &Slides, &Notes, &TotalTime,
                             &HiddenSlides, &MMClips, &CharactersWithSpaces, &DocSecurity})
        n += Count(*i);
    // False flags do not count, in line with Text, which does not write them either.
    n += Count(ScaleCrop) + Count(LinksUpToDate) + Count(SharedDoc) + Count(HyperlinksChanged);
    n += HeadingPairs.CountContent() + TitlesOfParts.CountContent() + HLinks.CountContent() + DigSig.CountContent();
    return SetCounts(0, 0, n);
}

TXGDBase* TCT_Properties::ChildForTag(TXGDReader& reader) {
    // One row per known child. Exactly one of the four pointers is set, and which one it is
    // selects the conversion: {"Pages", nullptr, &Pages} means a number, a third pointer a flag, a
    // fourth a nested element.
    struct TMember {
        std::string_view name;
        std::string* text = nullptr;
        int32_t* number = nullptr;
        bool* flag = nullptr;
        TXGDBase* element = nullptr;
    };
    // Not static, because the rows hold addresses of this object's own members.
    const TMember members[] = {
        {"Template", &Template},       {"Manager", &Manager},
        {"Company", &Company},         {"Pages", nullptr, &Pages},
        {"Words", nullptr, &Words},    {"Characters", nullptr, &Characters},
        {"PresentationFormat", &PresentationFormat}, {"Lines", nullptr, &Lines},
        {"Paragraphs", nullptr, &Paragraphs}, {"Slides", nullptr, &Slides},
        {"Notes", nullptr, &Notes},    {"TotalTime", nullptr, &TotalTime},
        {"HiddenSlides", nullptr, &HiddenSlides}, {"MMClips", nullptr, &MMClips},
        {"ScaleCrop", nullptr, nullptr, &ScaleCrop}, {"HeadingPairs", nullptr, nullptr, nullptr, &HeadingPairs},
        {"TitlesOfParts", nullptr, nullptr, nullptr, &TitlesOfParts}, {"LinksUpToDate", nullptr, nullptr, &LinksUpToDate},
        {"CharactersWithSpaces", nullptr, &CharactersWithSpaces}, {"SharedDoc", nullptr, nullptr, &SharedDoc},
        {"HyperlinkBase", &HyperlinkBase}, {"HLinks", nullptr, nullptr, nullptr, &HLinks},
        {"HyperlinksChanged", nullptr, nullptr, &HyperlinksChanged}, {"DigSig", nullptr, nullptr, nullptr, &DigSig},
        {"Application", &Application}, {"AppVersion", &AppVersion},
        {"DocSecurity", nullptr, &DocSecurity}};
    const int32_t sum = reader.GetTagHashSum();
    const std::string_view tag = reader.GetQualifiedTag();
    for (const TMember& m : members) {
        if (Sum(m.name) != sum || tag != m.name) continue;
        // Nested elements must return before the text is taken: their content arrives through
        // their own ChildForTag.
        if (m.element) return Matched(reader, m.element);
        const std::string_view text = reader.GetText();
        if (m.text) *m.text = text;
        if (m.number) *m.number = DecimalOr0(text);
        if (m.flag) *m.flag = TrueText(text);
        // Leaves the properties element current for the next sibling tag.
        return this;
    }
    return UnknownElement(reader);
}

void TCT_Properties::WriteChildren(TXgdWriteXML& w) {
    Text(w, "Template", Template);
    Text(w, "Manager", Manager);
    Text(w, "Company", Company);
    Text(w, "Pages", Pages);
    Text(w, "Words", Words);
    Text(w, "Characters", Characters);
    Text(w, "PresentationFormat", PresentationFormat);
    Text(w, "Lines", Lines);
    Text(w, "Paragraphs", Paragraphs);
    Text(w, "Slides", Slides);
    Text(w, "Notes", Notes);
    Text(w, "TotalTime", TotalTime);
    Text(w, "HiddenSlides", HiddenSlides);
    Text(w, "MMClips", MMClips);
    Text(w, "ScaleCrop", ScaleCrop);
    // The four nested elements go through WriteElement, with no test here for whether they hold
    // anything.
    WriteElement(w, "HeadingPairs", HeadingPairs);
    WriteElement(w, "TitlesOfParts", TitlesOfParts);
    Text(w, "LinksUpToDate", LinksUpToDate);
    Text(w, "CharactersWithSpaces", CharactersWithSpaces);
    Text(w, "SharedDoc", SharedDoc);
    Text(w, "HyperlinkBase", HyperlinkBase);
    WriteElement(w, "HLinks", HLinks);
    Text(w, "HyperlinksChanged", HyperlinksChanged);
    WriteElement(w, "DigSig", DigSig);
    Text(w, "Application", Application);
    Text(w, "AppVersion", AppVersion);
    Text(w, "DocSecurity", DocSecurity);
}

TXGDBase* T__ROOT__::RootChildForTag(TXGDReader& reader) {
    // The qualified tag is compared, so a root written with a namespace prefix does not match and
    // goes to UnknownElement.
    if (reader.GetTagHashRS() == RS("Properties") && reader.GetQualifiedTag() == "Properties")
        return Matched(reader, &Properties);
    return UnknownElement(reader);
}

void T__ROOT__::Clear() {
    // The attributes kept from the root element are dropped along with the properties, so none of
    // them carries over into the next use of this root.
    RootAttributes.Clear();
    Flags = 0;
    Properties.Clear();
}

}  // namespace qm::xgdParseDocPropsApp
