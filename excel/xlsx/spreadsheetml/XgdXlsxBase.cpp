#include "excel/xlsx/spreadsheetml/XgdXlsxBase.h"

#include <algorithm>

#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

namespace qm::xlsx {

namespace {

bool IsTrueText(std::string_view s) {
    return UUtf8::SameTextAscii(s, "true") || s == "1" || UUtf8::SameTextAscii(s, "t");
}

bool IsFalseText(std::string_view s) {
    return UUtf8::SameTextAscii(s, "false") || s == "0" || UUtf8::SameTextAscii(s, "f");
}

// Up to eight hexadecimal digits without prefix; 0 for any other text.
int64_t HexValue(std::string_view s) {
    if (s.empty() || s.size() > 8) return 0;
    int64_t v = 0;
    for (const char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return 0;
        v = v * 16 + d;
    }
    return v;
}

std::string HexText(int64_t value, int width) {
    static constexpr char digits[] = "0123456789ABCDEF";
    auto v = static_cast<uint32_t>(value);
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v != 0);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool NeedsPreserve(std::string_view text) {
    return !text.empty() && (IsXmlSpace(text.front()) || IsXmlSpace(text.back()));
}

template <typename T>
T& FieldOf(const TXgdAttrDesc& a, TXGDBase& e) {
    return *static_cast<T*>(a.Field(e));
}

}  // namespace

uint8_t XgdFindEnum(const TXgdEnumDesc& e, std::string_view text, uint8_t notFound) {
    for (uint8_t i = 0; i < e.Count; ++i)
        if (UUtf8::SameTextAscii(e.Texts[i], text)) return i;
    return notFound;
}

void TXgdEnumValue::SetOrdinal(uint8_t ordinal, uint8_t count) {
    if (ordinal >= count && ordinal != Unset)
        throw Exception("Enumeration ordinal " + std::to_string(ordinal) + " out of range");
    value_ = ordinal;
}

// ---- document ----

bool TXGDDocBase::IsMainPrefix(std::string_view prefix) const {
    const std::string_view ns = scope_ ? scope_->NamespaceOf(prefix) : std::string_view();
    return ns == MainNamespace || ns == StrictMainNamespace;
}

bool TXGDDocBase::IsRelPrefix(std::string_view prefix) const {
    const std::string_view ns = scope_ ? scope_->NamespaceOf(prefix) : std::string_view();
    return ns == RelNamespace || ns == StrictRelNamespace || (ns.empty() && prefix == "r");
}

// ---- elements ----

TXGDBase::TXGDBase(TXGDDocBase* document, const TXgdClassDesc& desc)
    : qm::TXGDBase(document, static_cast<int32_t>(desc.Children.size()), static_cast<int32_t>(desc.Attributes.size())),
      desc_(&desc) {}

bool TXGDBase::Differs(const TXgdAttrDesc& a) {
    switch (a.Kind) {
        case TXgdAttrKind::String: return !FieldOf<std::string>(a, *this).empty();
        case TXgdAttrKind::Integer: return FieldOf<int32_t>(a, *this) != a.IntAbsent;
        case TXgdAttrKind::Double: return FieldOf<double>(a, *this) != a.DoubleDefault;
        case TXgdAttrKind::Boolean:
        case TXgdAttrKind::LooseBoolean: return FieldOf<bool>(a, *this) != (a.IntDefault != 0);
        case TXgdAttrKind::Enumeration: return FieldOf<TXgdEnumValue>(a, *this).Ordinal() != a.IntDefault;
        case TXgdAttrKind::Hex: return FieldOf<int64_t>(a, *this) != a.IntDefault;
        case TXgdAttrKind::List: return FieldOf<TStringXgdList>(a, *this).GetCount() > 0;
    }
    return false;
}

void TXGDBase::ResetAttribute(const TXgdAttrDesc& a) {
    switch (a.Kind) {
        case TXgdAttrKind::String: FieldOf<std::string>(a, *this).clear(); break;
        case TXgdAttrKind::Integer: FieldOf<int32_t>(a, *this) = static_cast<int32_t>(a.IntDefault); break;
        case TXgdAttrKind::Double: FieldOf<double>(a, *this) = a.DoubleDefault; break;
        case TXgdAttrKind::Boolean:
        case TXgdAttrKind::LooseBoolean: FieldOf<bool>(a, *this) = a.IntDefault != 0; break;
        case TXgdAttrKind::Enumeration:
            FieldOf<TXgdEnumValue>(a, *this).value_ = static_cast<uint8_t>(a.IntDefault);
            break;
        case TXgdAttrKind::Hex: FieldOf<int64_t>(a, *this) = a.IntDefault; break;
        case TXgdAttrKind::List:
            if (a.ListDefault.empty())
                FieldOf<TStringXgdList>(a, *this).Clear();
            else
                FieldOf<TStringXgdList>(a, *this).SetDelimitedText(a.ListDefault);
            break;
    }
}

void TXGDBase::SetAttribute(const TXgdAttrDesc& a, std::string_view text) {
    switch (a.Kind) {
        case TXgdAttrKind::String: FieldOf<std::string>(a, *this).assign(text); break;
        case TXgdAttrKind::Integer: {
            int32_t v = 0;
            if (!xgdPUtils::TryXmlStrToLongword(text, v)) v = 0;
            FieldOf<int32_t>(a, *this) = v;
            break;
        }
        case TXgdAttrKind::Double: FieldOf<double>(a, *this) = xgdPUtils::XmlStrToFloat(text); break;
        case TXgdAttrKind::Boolean: FieldOf<bool>(a, *this) = IsTrueText(text); break;
        case TXgdAttrKind::LooseBoolean: FieldOf<bool>(a, *this) = !IsFalseText(text); break;
        case TXgdAttrKind::Enumeration:
            FieldOf<TXgdEnumValue>(a, *this).value_ = XgdFindEnum(*a.Enum, text, a.Unknown);
            break;
        case TXgdAttrKind::Hex: FieldOf<int64_t>(a, *this) = HexValue(text); break;
        case TXgdAttrKind::List: FieldOf<TStringXgdList>(a, *this).SetDelimitedText(text); break;
    }
}

bool TXGDBase::AttributeCounts(int32_t index) {
    const TXgdAttrDesc& a = desc_->Attributes[static_cast<std::size_t>(index)];
    return a.Rule == TXgdAttrRule::Required || Differs(a);
}

std::string TXGDBase::AttributeText(int32_t index) {
    const TXgdAttrDesc& a = desc_->Attributes[static_cast<std::size_t>(index)];
    switch (a.Kind) {
        case TXgdAttrKind::String: return FieldOf<std::string>(a, *this);
        case TXgdAttrKind::Integer: return xgdPUtils::XmlIntToStr(FieldOf<int32_t>(a, *this));
        case TXgdAttrKind::Double: return xgdPUtils::XmlFloatToStr(FieldOf<double>(a, *this));
        case TXgdAttrKind::Boolean:
        case TXgdAttrKind::LooseBoolean: return xgdPUtils::XmlBoolToStr(FieldOf<bool>(a, *this));
        case TXgdAttrKind::Enumeration: {
            const uint8_t ordinal = FieldOf<TXgdEnumValue>(a, *this).Ordinal();
            return ordinal < a.Enum->Count ? std::string(a.Enum->Texts[ordinal]) : std::string();
        }
        case TXgdAttrKind::Hex: return HexText(FieldOf<int64_t>(a, *this), a.Width);
        case TXgdAttrKind::List: return FieldOf<TStringXgdList>(a, *this).GetDelimitedText();
    }
    return {};
}

void TXGDBase::SetAttributeText(int32_t index, std::string_view text) {
    SetAttribute(desc_->Attributes[static_cast<std::size_t>(index)], text);
}

void TXGDBase::CountAttributes(int32_t& count) {
    for (const TXgdAttrDesc& a : desc_->Attributes)
        if (a.Rule == TXgdAttrRule::Required || Differs(a)) ++count;
}

int32_t TXGDBase::CountChild(const TXgdChildDesc& c) {
    void* field = c.Field(*this);
    switch (c.Kind) {
        case TXgdChildKind::Single: return static_cast<TXGDBase*>(field)->CountContent();
        case TXgdChildKind::List: return static_cast<TXGDListBase*>(field)->CountToWrite((c.Options & coPlusOne) != 0);
        case TXgdChildKind::Text: return static_cast<std::string*>(field)->empty() ? 0 : 1;
        case TXgdChildKind::Texts: return static_cast<TStringXgdList*>(field)->GetCount();
        case TXgdChildKind::Stream: {
            auto* item = static_cast<TXGDBase*>(field);
            if (c.Options & coCountOne) return 1;
            if (c.Options & coProbe) return c.FireWrite(*this, true) > 0 ? 1 : 0;
            if (c.Options & coCountEvent) {
                // Only whether the event is set: the event itself runs while writing.
                item->Flags = 0;
                return c.HasWrite(*this) ? 1 : 0;
            }
            return item->CountContent();
        }
    }
    return 0;
}

int32_t TXGDBase::CountContent() {
    int32_t attributes = 0;
    CountAttributes(attributes);
    int32_t texts = 0;
    if (desc_->Options & ocContent) texts = ContentField()->empty() ? 0 : 1;
    int32_t children = 0;
    for (const TXgdChildDesc& c : desc_->Children) children += CountChild(c);
    // Such an element always writes its attributes, also beside children.
    if ((desc_->Options & ocMinOne) && attributes == 0) attributes = 1;
    return SetCounts(attributes, texts, children);
}

TXGDBase* TXGDBase::ReportUnknownTag(TXGDReader& reader) {
    Document->Errors.ReportUnknown(1, reader.GetQualifiedTag(), 0);
    return this;
}

int32_t TXGDBase::FindChildOf(TXGDReader& reader) {
    std::string_view tag = reader.GetQualifiedTag();
    if (reader.HasPrefix()) {
        if (!Doc().IsMainPrefix(reader.GetPrefix())) {
            ReportUnknownTag(reader);
            return -1;
        }
        tag = reader.GetLocalTag();
    }
    const int32_t index = desc_->FindChild(tag);
    if (index < 0) ReportUnknownTag(reader);
    return index;
}

TXGDBase* TXGDBase::MatchChild(TXGDReader& reader, const TXgdChildDesc& c) {
    void* field = c.Field(*this);
    TXGDBase* child = nullptr;
    switch (c.Kind) {
        case TXgdChildKind::Single:
            child = static_cast<TXGDBase*>(field);
            if (c.Options & coReset) {
                child->Clear();
                child->Preset();
            }
            break;
        case TXgdChildKind::List: child = static_cast<TXGDListBase*>(field)->AddItem(); break;
        case TXgdChildKind::Text: reader.CaptureText(*static_cast<std::string*>(field)); return this;
        case TXgdChildKind::Texts: reader.CaptureText(*static_cast<TStringXgdList*>(field)); return this;
        case TXgdChildKind::Stream:
            child = static_cast<TXGDBase*>(field);
            // Whatever the last item left behind, down to the children it met.
            if (child->cleared_)
                child->ClearRead();
            else
                child->Clear();
            break;
    }
    child->Flags = xfRead;
    if (child->Desc().Options & ocContent) reader.CaptureText(*child->ContentField());
    return child;
}

TXGDBase* TXGDBase::ChildForTag(qm::TXGDReader& r) {
    if (desc_->Children.empty()) return this;
    auto& reader = static_cast<TXGDReader&>(r);
    const int32_t index = FindChildOf(reader);
    if (index < 0) return this;
    return MatchChild(reader, desc_->Children[static_cast<std::size_t>(index)]);
}

void TXGDBase::ReadAttributes(const TXgdXMLAttributeList& attributes) {
    const auto& list = desc_->Attributes;
    // An element without attributes ignores them all (the root's namespace declarations).
    if (list.empty()) return;
    for (int32_t i = 0; i < attributes.GetCount(); ++i) {
        const std::string_view name = attributes.NameView(i);
        int32_t index;
        if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
            // A relationship id under whatever prefix the part binds to that namespace.
            const std::string_view prefix(name.data(), colon);
            const bool relId = name.substr(colon + 1) == "id" && Doc().IsRelPrefix(prefix);
            index = relId ? desc_->FindAttribute("r:id") : -1;
        } else {
            index = desc_->FindAttribute(name);
            // A lone relationship id is also taken without its prefix.
            if (index < 0 && name == "id" && list.size() == 1 && list[0].Name == "r:id") index = 0;
        }
        if (index < 0)
            Document->Errors.ReportUnknown(0, name, 0);
        else
            SetAttribute(list[static_cast<std::size_t>(index)], attributes.ValueView(i));
    }
}

void TXGDBase::ChildClosed() {
    if (!(desc_->Options & ocStream)) return;
    for (const TXgdChildDesc& c : desc_->Children) {
        if (c.Kind != TXgdChildKind::Stream) continue;
        auto* item = static_cast<TXGDBase*>(c.Field(*this));
        if (item->Flags != 0) {
            c.FireRead(*this);
            if (c.Options & coClearAfter) item->ClearRead();
        }
        item->Flags = 0;
    }
}

void TXGDBase::WriteAttributes(TXgdWriteXML& writer) {
    for (std::size_t i = 0; i < desc_->Attributes.size(); ++i) {
        const TXgdAttrDesc& a = desc_->Attributes[i];
        if (a.Rule == TXgdAttrRule::Differs && !Differs(a)) continue;
        writer.AddAttribute(a.Name, AttributeText(static_cast<int32_t>(i)));
    }
}

void TXGDBase::WriteSingle(TXgdWriteXML& writer, std::string_view tag, TXGDBase& child, uint16_t options) {
    if (!child.IsAssigned() && !(options & coAlways)) return;
    if (!child.Desc().Attributes.empty()) child.WriteAttributes(writer);
    if (child.Desc().Options & ocContent) writer.Text = *child.ContentField();
    if ((child.Flags & xfChildren) || (options & coFull)) {
        writer.BeginTag(tag);
        child.WriteChildren(writer);
        writer.EndTag();
    } else {
        writer.WriteSimpleTag(tag);
    }
}

void TXGDBase::WriteItem(TXgdWriteXML& writer, std::string_view tag, TXGDBase& item, bool attributes) {
    if ((item.Flags & xfAttributes) || attributes) item.WriteAttributes(writer);
    if ((item.Flags & xfText) && (item.Desc().Options & ocContent)) writer.Text = *item.ContentField();
    WriteTag(writer, tag, item);
}

void TXGDBase::WriteChild(TXgdWriteXML& writer, const TXgdChildDesc& c) {
    void* field = c.Field(*this);
    switch (c.Kind) {
        case TXgdChildKind::Single: WriteSingle(writer, c.Tag, *static_cast<TXGDBase*>(field), c.Options); break;
        case TXgdChildKind::List:
            static_cast<TXGDListBase*>(field)->Write(writer, c.Tag, (c.Options & coItemAttrs) != 0);
            break;
        case TXgdChildKind::Text: {
            const std::string& text = *static_cast<std::string*>(field);
            if (text.empty()) {
                if (c.Options & coAlways) writer.WriteSimpleTag(c.Tag);
                break;
            }
            if ((c.Options & coSpace) && NeedsPreserve(text)) writer.AddAttribute("xml:space", "preserve");
            writer.WriteTextTag(c.Tag, text);
            break;
        }
        case TXgdChildKind::Texts: static_cast<TStringXgdList*>(field)->WriteAsElements(writer, c.Tag); break;
        case TXgdChildKind::Stream: {
            auto* item = static_cast<TXGDBase*>(field);
            const bool clear = !(c.Options & coNoClear);
            for (;;) {
                if (clear) item->Clear();
                if (c.FireWrite(*this, false) <= 0) break;
                item->cleared_ = false;  // filled by the event, not by reading
                item->CountContent();
                if (!item->IsAssigned() && (c.Options & coSkipEmpty)) continue;
                if (c.Options & coFull) {
                    if ((item->Flags & xfAttributes) || (c.Options & coItemAttrs)) item->WriteAttributes(writer);
                    writer.BeginTag(c.Tag);
                    item->WriteChildren(writer);
                    writer.EndTag();
                } else {
                    WriteItem(writer, c.Tag, *item, (c.Options & coItemAttrs) != 0);
                }
            }
            if (clear) item->Clear();
            break;
        }
    }
}

void TXGDBase::WriteChildren(TXgdWriteXML& writer) {
    for (const TXgdChildDesc& c : desc_->Children) WriteChild(writer, c);
}

void TXGDBase::Clear() {
    Reset(false);
}

void TXGDBase::ClearRead() {
    Reset(true);
}

void TXGDBase::Reset(bool read) {
    BeginReset();
    for (const TXgdAttrDesc& a : desc_->Attributes) ResetAttribute(a);
    if (desc_->Options & ocContent) ContentField()->clear();
    for (const TXgdChildDesc& c : desc_->Children) {
        void* field = c.Field(*this);
        switch (c.Kind) {
            case TXgdChildKind::Single:
            case TXgdChildKind::Stream: {
                auto* child = static_cast<TXGDBase*>(field);
                // A child keeps its flags from its start tag until it is cleared, except a
                // stream's item, whose flags go after its event: only one cleared after its event
                // is known to be clean then.
                const bool known = c.Kind == TXgdChildKind::Single || (c.Options & coClearAfter);
                if (known)
                    ResetSingle(*child, read);
                else
                    child->Clear();
                break;
            }
            case TXgdChildKind::List: static_cast<TXGDListBase*>(field)->Clear(); break;
            case TXgdChildKind::Text: static_cast<std::string*>(field)->clear(); break;
            case TXgdChildKind::Texts: static_cast<TStringXgdList*>(field)->Clear(); break;
        }
    }
}

// ---- lists ----

int32_t TXGDListBase::CountToWrite(bool plusOne) {
    int32_t sum = 0;
    for (int32_t i = 0; i < Count(); ++i) sum += Item(i)->CountContent() + (plusOne ? 1 : 0);
    HasContent = sum > 0;
    return sum;
}

void TXGDListBase::Write(TXgdWriteXML& writer, std::string_view tag, bool attributes) {
    for (int32_t i = 0; i < Count(); ++i) TXGDBase::WriteItem(writer, tag, *Item(i), attributes);
}

// ---- reader ----

void TXGDReader::OnBeginTag() {
    target_ = nullptr;
    targetList_ = nullptr;
    qm::TXGDReader::OnBeginTag();
}

void TXGDReader::OnEndTag() {
    target_ = nullptr;
    targetList_ = nullptr;
    qm::TXGDReader::OnEndTag();
}

void TXGDReader::OnComment() {
    if (!HasText()) return;
    if (target_) {
        target_->append(GetText());
    } else if (targetList_ && targetList_->GetCount() > 0) {
        const int32_t last = targetList_->GetCount() - 1;
        targetList_->SetAsString(last, targetList_->GetItems(last) + std::string(GetText()));
    }
}

void TXGDReader::CaptureText(std::string& target) {
    // An empty-element tag has no content; what follows it belongs to its parent.
    if (IsEmptyTag())
        target.clear();
    else
        target.assign(GetText());
    target_ = &target;
}

void TXGDReader::CaptureText(TStringXgdList& target) {
    target.Add(IsEmptyTag() ? std::string_view() : GetText());
    targetList_ = &target;
}

// ---- root holder ----

TXGDBase* TXGDRootHolder::ChildForTag(qm::TXGDReader& r) {
    auto& reader = static_cast<TXGDReader&>(r);
    const TXgdXMLAttributeList& attributes = reader.Attributes;
    const int32_t index = FindChildOf(reader);
    if (index < 0) return this;
    auto* root = static_cast<TXGDBase*>(Desc().Children[static_cast<std::size_t>(index)].Field(*this));
    // Kept to be written back as they stand, except the root's own attributes, which it writes
    // itself; a repeated name would make the part unreadable.
    for (int32_t i = 0; i < attributes.GetCount(); ++i) {
        const std::string& name = attributes.GetName(i);
        if (root->Desc().FindAttribute(name) >= 0) continue;
        bool repeated = false;
        for (int32_t k = 0; k < Namespaces.GetCount() && !repeated; ++k) {
            const std::string& kept = Namespaces.GetItems(k);
            repeated = kept.size() > name.size() && kept.compare(0, name.size(), name) == 0 && kept[name.size()] == '=';
        }
        if (repeated)
            Document->Errors.ReportUnknown(0, name, 0);
        else
            Namespaces.Add(attributes.GetNameValueText(i));
    }
    root->Flags = xfRead;
    return root;
}

int32_t TXGDRootHolder::CountContent() {
    Flags = 0;
    int32_t count = 0;
    for (const TXgdChildDesc& c : Desc().Children) {
        auto* root = static_cast<TXGDBase*>(c.Field(*this));
        if (&root->Desc() == WriteClass) count = root->CountContent();
    }
    if (count > 0) Flags = xfChildren;
    return count;
}

void TXGDRootHolder::WriteChildren(TXgdWriteXML& writer) {
    for (const TXgdChildDesc& c : Desc().Children) {
        auto* root = static_cast<TXGDBase*>(c.Field(*this));
        if (&root->Desc() != WriteClass || !root->IsAssigned()) continue;
        writer.AddRawAttributes(Namespaces.GetText());
        root->WriteAttributes(writer);
        WriteTag(writer, c.Tag, *root);
    }
}

void TXGDRootHolder::Clear() {
    TXGDBase::Clear();
    Namespaces.Clear();
}

}  // namespace qm::xlsx
