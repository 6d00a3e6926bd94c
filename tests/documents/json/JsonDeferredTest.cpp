// A large root array keeps its elements as places in the text and parses each when asked for:
// the same values, the same errors and the same edits as a tree parsed whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/json/jsnJSON.h"

using namespace qm;

namespace {

// Every text long enough to be deferred, for the time of one test.
class TDeferAll {
public:
    TDeferAll() : old_(TjsnJSONDocument::DeferArraysFrom) { TjsnJSONDocument::DeferArraysFrom = 0; }
    ~TDeferAll() { TjsnJSONDocument::DeferArraysFrom = old_; }

private:
    std::size_t old_;
};

// The compact text of the tree, element by element, or "error: " and the message.
std::string ParsedElements(const std::string& text, TjsnDuplicates duplicates) {
    try {
        const TjsnJSONDocument document = TjsnJSONValue::ParseText(text, duplicates);
        const TjsnJSONValue* root = document.Root();
        std::string out = TjsnJSONValue::ToString(root) + " |";
        for (std::int64_t i = 0; i < TjsnJSONValue::ChildCount(root); ++i) {
            const TjsnJSONValue* element = root->ElementAt(i);
            out += " " + std::to_string(static_cast<int>(element->ValueKind())) + ":" + TjsnJSONValue::AsText(element);
        }
        return out;
    } catch (const EjsnJSONParseError& e) {
        return std::string("error: ") + e.what();
    }
}

std::string Deferred(const std::string& text, TjsnDuplicates duplicates) {
    TDeferAll all;
    return ParsedElements(text, duplicates);
}

}  // namespace

TEST(JsonDeferredArray, ValuesAndErrorsAreThoseOfAWholeTree) {
    const char* const texts[] = {
        "[]",
        "[1,]",
        " /* c */ [ 1 , // line\r \"x\" , null,true,false ] tail",
        // Escapes that must be decoded, surrogate pairs, a lone surrogate, a raw line break.
        "[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\",\"\\u00e9\\u00E9\",\"\\ud83d\\ude00\",\"\\ud83d\",\"x\ny\"]",
        // Numbers kept as their text, however long; raw texts of other notations.
        "[123456789012345678901234567890.5e-400,-0,1-2e,NaN,ObjectId(\"5f\") ,Infinity]",
        "[{\"a\":1,\"x\":2,\"b\":3,\"x\":4},[[1],[{\"k\":[]}]],{}]",
        "[\"Caf\xC3\xA9\",{\"n\\u00e4me\":\"\\u4e2d\"}]",
        // Errors in a later element: the message and the place of a whole parse.
        "[1,2,\n{\"a\":1,}]",
        "[1,\n\"unterminated",
        "[1,2 3]",
        "[1,\"\\x\"]",
        "[1,\"\\u12G4\"]",
        "[1,tru]",
        "[{\"a\" 1}]",
        "[1,{\"a\":1 /* c */ ,\"b\":2}]",
    };
    for (const char* text : texts) {
        for (const TjsnDuplicates duplicates : {TjsnDuplicates::KeepAll, TjsnDuplicates::KeepLast}) {
            const std::string whole = ParsedElements(text, duplicates);
            EXPECT_EQ(Deferred(text, duplicates), whole) << text;
        }
    }
    // Nesting as deep as a whole parse allows, and one level more.
    for (const int depth : {999, 1000}) {
        const std::string text = "[" + std::string(static_cast<std::size_t>(depth), '[') +
                                 std::string(static_cast<std::size_t>(depth), ']') + "]";
        EXPECT_EQ(Deferred(text, TjsnDuplicates::KeepLast), ParsedElements(text, TjsnDuplicates::KeepLast)) << depth;
    }
}

TEST(JsonDeferredArray, ElementsComeAndGoWithinABoundAndStayValidForTheNextOnes) {
    std::string text = "[";
    for (int i = 0; i < 20000; ++i) text += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"s\":\"v\\u00e9" + std::to_string(i) + "\"}";
    text += "]";
    const std::size_t whole = [&] {
        TjsnJSONDocument document = TjsnJSONValue::ParseText(text, TjsnDuplicates::KeepLast);
        for (std::int64_t i = 0; i < 20000; ++i) document.Root()->ElementAt(i);
        return document.MemorySize();
    }();
    TDeferAll all;
    TjsnJSONDocument document = TjsnJSONValue::ParseText(text, TjsnDuplicates::KeepLast);
    TjsnJSONValue* root = document.Root();
    ASSERT_EQ(root->ChildCount(), 20000);
    TjsnJSONValue* held = root->ElementAt(0);
    // Read in order, twice, as a reader goes over its records.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int64_t i = 0; i < 20000; ++i) {
            TjsnJSONValue* element = root->ElementAt(i);
            ASSERT_EQ(TjsnJSONValue::AsText(element->ItemByName("id")), std::to_string(i));
            ASSERT_EQ(TjsnJSONValue::AsText(element->ItemByName("s")), "v\xC3\xA9" + std::to_string(i));
            ASSERT_EQ(element->Owner(), root);
            // The element asked for first is still there while fewer than the kept count followed.
            if (pass == 0 && i < static_cast<std::int64_t>(TjsnJSONDocument::KeptElements)) {
                ASSERT_EQ(TjsnJSONValue::AsText(held->ItemByName("id")), "0");
            }
        }
    }
    EXPECT_LT(document.MemorySize() * 2, whole);
}

TEST(JsonDeferredArray, AnEditedDocumentKeepsItsEdits) {
    TDeferAll all;
    std::string text = "[";
    for (int i = 0; i < 600; ++i) text += (i ? "," : "") + std::to_string(i);
    text += "]";
    TjsnJSONDocument document = TjsnJSONValue::ParseText(text, TjsnDuplicates::KeepLast);
    TjsnJSONValue* root = document.Root();
    for (std::int64_t i = 0; i < 600; ++i) root->ElementAt(i);
    root->StoreElement(10, document.NewString("ten"));
    static_cast<TjsnJSONArray*>(root)->DeleteIndex(0);
    root->StoreElement(599, document.NewNumber("600"));
    std::string expected = "[1,2,3,4,5,6,7,8,9,\"ten\"";
    for (int i = 11; i <= 600; ++i) expected += "," + std::to_string(i);
    expected += "]";
    EXPECT_EQ(root->ToString(), expected);
    EXPECT_EQ(root->ToString(), expected);  // read again, past any bound
    EXPECT_EQ(TjsnJSONValue::AsText(root->ElementAt(9)), "ten");

    // An edit inside an element keeps it too.
    TjsnJSONDocument objects = TjsnJSONValue::ParseText("[{\"a\":1},{\"a\":2}]", TjsnDuplicates::KeepLast);
    objects.Root()->ElementAt(1)->StoreItem("b", objects.NewBoolean(true));
    EXPECT_EQ(objects.Root()->ToString(), "[{\"a\":1},{\"a\":2,\"b\":true}]");
}
