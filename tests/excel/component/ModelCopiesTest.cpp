// The copies between the SpreadsheetML elements and the workbook model are generated from the
// element tables: every attribute and text child of a copied class must reach the model and come
// back, unless the tables say the component copies it by hand; so must the value of every single
// child that the tables copy by its value (a font's bold, size, underline). An attribute added to the tables
// without a model field fails to build; one whose copy loses its value fails here.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "excel/model/XLSClassFactory.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssDataWorkbook.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssModelStores.h"
#include "excel/model/XssSheetElements.h"
#include "excel/xlsx/XLSModelCopy.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"
#include "tests/excel/xlsx/spreadsheetml/SmlValues.h"

namespace qm::xlsx {
namespace {

struct TModelCopy {
    const TXgdClassDesc* Desc;
    std::string_view LeftOut;  // names separated by blanks
    std::string_view Valued;   // the single children copied by their value
    void (*RoundTrip)(TXGDBase& element, TXGDBase& back);
};

// Makes what the lists of the model would make.
class TFactory : public TXLSClassFactory {
public:
    std::unique_ptr<TObject> CreateAClass(std::uint8_t kind, TObject* data) override {
        return kind == xckAutoFilter ? std::make_unique<TXssAutoFilter>(data) : nullptr;
    }
};

template <typename TModel>
std::unique_ptr<TModel> NewModel() {
    static TFactory factory;
    if constexpr (std::is_default_constructible_v<TModel>)
        return std::make_unique<TModel>();
    else if constexpr (std::is_constructible_v<TModel, TXLSClassFactory*>)
        return std::make_unique<TModel>(&factory);
    else
        return std::make_unique<TModel>(nullptr);
}

template <typename TElement, typename TModel>
void RoundTrip(TXGDBase& element, TXGDBase& back) {
    std::unique_ptr<TModel> model = NewModel<TModel>();
    ToModel(static_cast<const TElement&>(element), *model);
    ToElement(*model, static_cast<TElement&>(back));
}

#define XGD_MODEL_COPY(element, model, leftOut, valued) {&element::Desc, leftOut, valued, &RoundTrip<element, model>},
const TModelCopy kCopies[] = {
#include "excel/xlsx/spreadsheetml/xgdModelCopies.inc"
};
#undef XGD_MODEL_COPY

std::set<std::string> Words(std::string_view text) {
    std::set<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;) words.insert(w);
    return words;
}

// A value other than the default, and for an enumeration without a default other than the value
// the model may keep for its absence (general, none): its last.
std::string OtherValue(const TXgdAttrDesc& a) {
    if (a.Kind == TXgdAttrKind::Enumeration && a.IntDefault == TXgdEnumValue::Unset)
        return std::string(a.Enum->Texts[a.Enum->Count - 1]);
    // A cell serves as a plain text, a cell and an area; a password hash has 16 bits.
    return smltest::OtherValue(a, "B2", "1A2B");
}

TEST(ModelCopies, EveryAttributeAndTextReachesTheModelAndComesBack) {
    TXGDDocBase doc;
    int32_t checked = 0;
    for (const TModelCopy& copy : kCopies) {
        const TXgdClassDesc& cls = *copy.Desc;
        std::set<std::string> leftOut = Words(copy.LeftOut);
        for (std::size_t i = 0; i < cls.Attributes.size(); ++i) {
            const TXgdAttrDesc& a = cls.Attributes[i];
            if (leftOut.erase(std::string(a.Name))) continue;
            auto element = cls.Create(&doc);
            auto back = cls.Create(&doc);
            const int32_t index = static_cast<int32_t>(i);
            element->SetAttributeText(index, OtherValue(a));
            ASSERT_TRUE(element->AttributeCounts(index)) << cls.Name << " " << a.Name;
            copy.RoundTrip(*element, *back);
            EXPECT_EQ(back->AttributeText(index), element->AttributeText(index)) << cls.Name << " " << a.Name;
            ++checked;
        }
        for (const TXgdChildDesc& child : cls.Children) {
            if (child.Kind != TXgdChildKind::Text || leftOut.erase(std::string(child.Tag))) continue;
            auto element = cls.Create(&doc);
            auto back = cls.Create(&doc);
            *static_cast<std::string*>(child.Field(*element)) = "&P of &N";
            copy.RoundTrip(*element, *back);
            EXPECT_EQ(*static_cast<std::string*>(child.Field(*back)), "&P of &N") << cls.Name << " " << child.Tag;
            ++checked;
        }
        for (const std::string& tag : Words(copy.Valued)) {
            const TXgdChildDesc* child = nullptr;
            for (const TXgdChildDesc& c : cls.Children) {
                if (c.Tag == tag) child = &c;
            }
            ASSERT_TRUE(child) << cls.Name << " " << tag;
            auto element = cls.Create(&doc);
            auto back = cls.Create(&doc);
            auto* value = static_cast<TXGDBase*>(child->Field(*element));
            value->SetAttributeText(0, OtherValue(value->Desc().Attributes[0]));
            copy.RoundTrip(*element, *back);
            EXPECT_EQ(static_cast<TXGDBase*>(child->Field(*back))->AttributeText(0), value->AttributeText(0))
                << cls.Name << " " << tag;
            ++checked;
        }
        // What the tables leave out must name attributes or texts of the class.
        EXPECT_TRUE(leftOut.empty()) << cls.Name << " leaves out " << *leftOut.begin();
    }
    EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace qm::xlsx
