/*
 * Clears, counts and writes the application properties of a document, down to the variants,
 * vectors and arrays nested in them. CountContent works from the leaves up: each object passes its
 * totals to SetCounts and returns that result for its owner to add. The Write methods then walk
 * the same fields and test Flags before opening a variant's tag, so a count has to run before a
 * write. Clear returns an object to its defaults for reuse. The Count and Text helpers share one
 * notion of an absent value, which keeps the two passes in agreement.
 */
#include "excel/package/xgdParseDocPropsApp.h"

namespace qm::xgdParseDocPropsApp {

namespace {

// Indexed by a vector's baseType, so the order is fixed: 0 is "variant" and 11 is "lpstr".
// Inserting a name in the middle would relabel the types after it.
constexpr const char* kVectorBaseTypeText[] = {"variant", "i1",   "i2",   "i4",    "i8",  "ui1",      "ui2",
                                               "ui4",     "ui8",  "r4",   "r8",    "lpstr", "lpwstr", "bstr",
                                               "date",    "filetime", "bool", "cy", "error", "clsid",  "cf"};
// Arrays number their types differently from vectors: index 4 is "int" here but "i8" above, so the
// two tables can't be merged.
constexpr const char* kArrayBaseTypeText[] = {"variant", "i1", "i2", "i4",      "int",  "ui1",  "ui2", "ui4",  "uint",
                                              "r4",      "r8", "decimal", "bstr", "date", "bool", "cy", "error"};

// The Count helpers give 1 exactly where the matching Text helper writes a tag. Change one and the
// other must follow, or an element is counted that never gets written.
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
// Presence decides here, not the value: an optional that holds 0 counts 1, while a plain 0 counts
// 0.
template <typename T>
int32_t Count(const std::optional<T>& v) {
    return v.has_value() ? 1 : 0;
}

void Text(TXgdWriteXML& w, const char* tag, const std::string& s) {
    if (!s.empty()) w.WriteTextTag(tag, s);
}
// A plain number has no unset state, so 0 means absent and leaves no tag.
void Text(TXgdWriteXML& w, const char* tag, int32_t i) {
    if (i != 0) w.WriteTextTag(tag, std::to_string(i));
}
void Text(TXgdWriteXML& w, const char* tag, bool b) {
    if (b) w.WriteTextTag(tag, "1");
}
void Text(TXgdWriteXML& w, const char* tag, const std::optional<int32_t>& i) {
    if (i) w.WriteTextTag(tag, std::to_string(*i));
}
void Text(TXgdWriteXML& w, const char* tag, const std::optional<double>& d) {
    if (d) w.WriteTextTag(tag, xgdPUtils::XmlFloatToStr(*d));
}
// A date of 0 means no date, so the moment with that value can't be written.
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
        if (v.Flags & TXGDBase::xfChildren) {
            w.BeginTag("vt:variant");
            v.WriteChildren(w);
            w.EndTag();
        } else {
            // An empty variant still takes its place in the list. Dropping it would shift the
            // later items and leave fewer elements than the vector's size or the array's bounds
            // announce.
            w.WriteSimpleTag("vt:variant");
        }
    }
}

}  // namespace

void TCT_AttributedNumber::WriteAttributes(TXgdWriteXML& writer) {
    if (!Attribute.empty()) writer.AddAttribute(attributeName_, Attribute);
}

// Attributes are added before the tag that carries them. Content is written even when it is 0, so
// callers decide beforehand whether the element belongs in the output.
void TCT_AttributedNumber::WriteAs(TXgdWriteXML& writer, std::string_view tag) {
    WriteAttributes(writer);
    writer.WriteTextTag(tag, std::to_string(Content));
}

// Variant, Vector and Array are held by pointer and not created here: a variant can hold another
// variant, so building one with each would never end.
TCT_Variant::TCT_Variant(TXGDDocBase* document)
    : TXGDBase(document, 35, 0), Empty(document), Null(document), Vstream(document), Cf(document) {}

TCT_Variant::~TCT_Variant() = default;

// Adds one for each field that WriteChildren would write, so a new field belongs in both. The sum
// must not stop at the first hit, because the nested calls also set the counts of the objects they
// visit.
int32_t TCT_Variant::CountContent() {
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

void TCT_Variant::WriteChildren(TXgdWriteXML& w) {
    // & binds tighter than &&, so the flag is tested only on a variant that exists. Unlike in a
    // list, an empty nested variant is left out.
    if (Variant && Variant->Flags & xfChildren) {
        w.BeginTag("vt:variant");
        Variant->WriteChildren(w);
        w.EndTag();
    }
    if (Vector) WriteElement(w, "vt:vector", *Vector);
    if (Array) WriteElement(w, "vt:array", *Array);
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
    // WriteAs has no test for an unset value, so without Assigned a bare element would appear in
    // each variant.
    if (Vstream.Assigned()) Vstream.WriteAs(w, "vt:vstream");
    Text(w, "vt:clsid", Clsid);
    if (Cf.Assigned()) Cf.WriteAs(w, "vt:cf");
}

// A second call frees the earlier list with its items, so references to it must not be kept.
TCT_VariantXgdList& TCT_Vector::CreateVariants() {
    Variants = std::make_unique<TCT_VariantXgdList>(Document);
    return *Variants;
}

// Pairs each typed list with its tag for Clear, CountContent and WriteChildren, so a type added
// here reaches the three of them; the row order is the output order. The array size must equal the
// number of rows, since a spare row would hold a null list. The pointers lead into this object and
// last no longer than it does.
std::array<TTaggedList, 19> TCT_Vector::TaggedLists() {
    return {{{&I1, "vt:i1"},       {&I2, "vt:i2"},       {&I4, "vt:i4"},         {&I8, "vt:i8"},   {&Ui1, "vt:ui1"},
             {&Ui2, "vt:ui2"},     {&Ui4, "vt:ui4"},     {&Ui8, "vt:ui8"},       {&R4, "vt:r4"},   {&R8, "vt:r8"},
             {&Lpstr, "vt:lpstr"}, {&Lpwstr, "vt:lpwstr"}, {&Bstr, "vt:bstr"},   {&Date, "vt:date"},
             {&Filetime, "vt:filetime"}, {&Bool, "vt:bool"}, {&Cy, "vt:cy"},     {&Error, "vt:error"},
             {&Clsid, "vt:clsid"}}};
}

void TCT_Vector::Clear() {
    Flags = 0;
    if (Variants) Variants->Clear();
    for (const TTaggedList& t : TaggedLists()) t.list->Clear();
    Cf.Clear();
    // 255 means no base type: it is not counted, and it lies past the name table, so no attribute
    // is written.
    baseType = 255;
    size = 0;
}

// Two lpstr items with baseType 11 and size 2 give SetCounts(2, 0, 2): two attributes and two
// children.
int32_t TCT_Vector::CountContent() {
    int32_t children = CountVariants(Variants) + Cf.CountContent();
    for (const TTaggedList& t : TaggedLists()) children += t.list->GetCount();
    return SetCounts((baseType != 255 ? 1 : 0) + Count(size), 0, children);
}

void TCT_Vector::WriteAttributes(TXgdWriteXML& w) {
    // The bound keeps the lookup inside the table. The size attribute has no such test and is
    // written even when it is 0, though a 0 is not counted.
    if (baseType < std::size(kVectorBaseTypeText)) w.AddAttribute("baseType", kVectorBaseTypeText[baseType]);
    w.AddAttribute("size", std::to_string(size));
}

// Items come out grouped by type, so the order between items of different types is not kept.
void TCT_Vector::WriteChildren(TXgdWriteXML& w) {
    WriteVariants(w, Variants);
    for (const TTaggedList& t : TaggedLists()) t.list->WriteAsElements(w, t.tag);
    for (int32_t i = 0; i < Cf.Count(); ++i) Cf.Items(i)->WriteAs(w, "vt:cf");
}

TCT_VariantXgdList& TCT_Array::CreateVariants() {
    Variants = std::make_unique<TCT_VariantXgdList>(Document);
    return *Variants;
}

// The same scheme as for vectors with another set of types: int, uint and decimal are added, while
// the 8-byte integers, lpstr, lpwstr, filetime and clsid are missing.
std::array<TTaggedList, 16> TCT_Array::TaggedLists() {
    return {{{&I1, "vt:i1"},     {&I2, "vt:i2"},     {&I4, "vt:i4"},           {&Int, "vt:int"},
             {&Ui1, "vt:ui1"},   {&Ui2, "vt:ui2"},   {&Ui4, "vt:ui4"},         {&Uint, "vt:uint"},
             {&R4, "vt:r4"},     {&R8, "vt:r8"},     {&Decimal, "vt:decimal"}, {&Bstr, "vt:bstr"},
             {&Date, "vt:date"}, {&Bool, "vt:bool"}, {&Error, "vt:error"},     {&Cy, "vt:cy"}}};
}

// A bound of 0 is not counted: an i4 array from 0 to 4 with five items gives SetCounts(2, 0, 5),
// from baseType and uBounds.
int32_t TCT_Array::CountContent() {
    int32_t children = CountVariants(Variants);
    for (const TTaggedList& t : TaggedLists()) children += t.list->GetCount();
    return SetCounts((baseType != 255 ? 1 : 0) + Count(lBounds) + Count(uBounds), 0, children);
}

// Both bounds are written even at 0, since 0 is a real lower bound and a reader needs the pair.
void TCT_Array::WriteAttributes(TXgdWriteXML& w) {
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

void TCT_DigSigBlob::WriteChildren(TXgdWriteXML& writer) {
    Text(writer, "vt:blob", Blob);
}

// The fields are reset through lists of pointers grouped by type. A new property has to be added
// here, in CountContent and in WriteChildren, or it survives a Clear or is lost on saving.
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

// With Application set, Pages at 3 and the rest at their defaults, n is 2: empty strings, zeros
// and false switches add nothing.
int32_t TCT_Properties::CountContent() {
    int32_t n = 0;
    for (const std::string* s :
         {&Template, &Manager, &Company, &PresentationFormat, &HyperlinkBase, &Application, &AppVersion})
        n += Count(*s);
    for (const int32_t* i : {&Pages, &Words, &Characters, &Lines, &Paragraphs, &Slides, &Notes, &TotalTime,
                             &HiddenSlides, &MMClips, &CharactersWithSpaces, &DocSecurity})
        n += Count(*i);
    n += Count(ScaleCrop) + Count(LinksUpToDate) + Count(SharedDoc) + Count(HyperlinksChanged);
    n += HeadingPairs.CountContent() + TitlesOfParts.CountContent() + HLinks.CountContent() + DigSig.CountContent();
    return SetCounts(0, 0, n);
}

// The elements appear in the order of these lines. Values at their defaults leave no tag, and a
// reader that starts from Clear ends up with the same defaults.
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

void T__ROOT__::Clear() {
    RootAttributes.Clear();
    Flags = 0;
    Properties.Clear();
}

}  // namespace qm::xgdParseDocPropsApp
