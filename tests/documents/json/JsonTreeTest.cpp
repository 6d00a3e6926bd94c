/*
 * Checks reading a JSON tree by name and position, building one by hand, the calls that are
 * refused, and the hash function. Parsed trees serve the lookups, while the building tests get
 * their values from a document and link them into containers that belong to it. Ownership runs
 * through those tests: a value has at most one owner, and adding it elsewhere either moves it or
 * is refused, depending on the call. Results are mostly compared as compact text, which also shows
 * the member order.
 */
#include <gtest/gtest.h>

#include <string>

#include "documents/json/jsnJSON.h"
#include "documents/json/jsnXXHash.h"

using namespace qm;

namespace {

// KeepLast drops nothing from the texts parsed here: "Name" and "name" differ in case and both
// stay.
TjsnJSONDocument Parse(const std::string& text) {
    return TjsnJSONValue::ParseText(text, TjsnDuplicates::KeepLast);
}

}  // namespace

TEST(JsonTree, LookupsByNameAndPosition) {
    const TjsnJSONDocument array = Parse("[\"a\",\"b\",\"c\"]");
    const TjsnJSONValue* a = array.Root();
    EXPECT_EQ(TjsnJSONValue::AsText(TjsnJSONValue::GetItem(a, "2")), "c");  // array names are positions
    EXPECT_EQ(TjsnJSONValue::GetItem(a, "x"), nullptr);
    // A position name has to be plain digits: a sign or a leading space finds nothing instead of
    // being converted.
    EXPECT_EQ(TjsnJSONValue::GetItem(a, "-1"), nullptr);
    EXPECT_EQ(TjsnJSONValue::GetItem(a, " 1"), nullptr);
    EXPECT_EQ(TjsnJSONValue::GetName(a, 1), "1");
    // Past the end the name is empty, where the element lookups below give null.
    EXPECT_EQ(TjsnJSONValue::GetName(a, 3), "");
    EXPECT_EQ(TjsnJSONValue::GetElement(a, -1), nullptr);
    EXPECT_EQ(TjsnJSONValue::GetElement(a, 3), nullptr);
    EXPECT_EQ(TjsnJSONValue::ChildCount(a), 3);

    const TjsnJSONDocument object = Parse("{\"Name\":1,\"name\":2,\"x\":{\"y\":[true]}}");
    const TjsnJSONValue* o = object.Root();
    EXPECT_EQ(TjsnJSONValue::GetName(o, 1), "name");
    EXPECT_EQ(TjsnJSONValue::GetName(o, -1), "");
    EXPECT_EQ(TjsnJSONValue::AsText(TjsnJSONValue::GetItem(o, "Name")), "1");  // names are exact
    EXPECT_EQ(TjsnJSONValue::AsText(TjsnJSONValue::GetItem(o, "name")), "2");
    EXPECT_EQ(TjsnJSONValue::GetItem(o, "NAME"), nullptr);
    EXPECT_EQ(TjsnJSONValue::AsText(TjsnJSONValue::GetElement(o, 0)), "1");
    const TjsnJSONValue* y = TjsnJSONValue::GetItem(TjsnJSONValue::GetItem(o, "x"), "y");
    EXPECT_EQ(TjsnJSONValue::ToString(y), "[true]");
    // The element is the immediate value true, which has no children but still answers the count.
    EXPECT_EQ(TjsnJSONValue::ChildCount(TjsnJSONValue::GetElement(y, 0)), 0);

    // No value in, the neutral result out.
    EXPECT_EQ(TjsnJSONValue::ChildCount(nullptr), 0);
    EXPECT_EQ(TjsnJSONValue::GetName(nullptr, 0), "");
    EXPECT_EQ(TjsnJSONValue::GetElement(nullptr, 0), nullptr);
    EXPECT_EQ(TjsnJSONValue::GetItem(nullptr, "a"), nullptr);
    EXPECT_EQ(TjsnJSONValue::ToString(nullptr), "");
    EXPECT_EQ(TjsnJSONValue::ValueKind(nullptr), TjsnValueKind::Undefined);
    EXPECT_EQ(TjsnJSONValue::AsText(nullptr), "undefined");
}

TEST(JsonTree, BuildingMovingAndRemovingMembers) {
    TjsnJSONDocument document;
    TjsnJSONObject* root = document.NewObject();
    document.SetRoot(root);
    // Spelling out the first pair fixes the element type for the other braces. AddPair appends
    // without looking for the name, so "x" stands at positions 1 and 3.
    for (const auto& [name, value] : {std::pair{"a", "1"}, {"x", "2"}, {"b", "3"}, {"x", "4"}}) {
        root->AddPair(name, document.NewNumber(value));
    }
    // With a name held twice, the first position is found.
    EXPECT_EQ(root->IndexOfName("x"), 1);
    // The later member wins and keeps its place in the order: "x" with 2 goes, and "x" with 4
    // stays behind "b".
    root->RemoveDuplicateNames();
    EXPECT_EQ(root->ToString(), "{\"a\":1,\"b\":3,\"x\":4}");

    TjsnJSONArray* list = document.NewArray();
    root->AddPair("list", list);
    TjsnJSONImmediate* s = document.NewString("s");
    // The array is filled after it was linked to root, and root's text still shows the new
    // elements.
    list->AddElement(s);
    list->AddElement(document.NewBoolean(true));
    list->AddElement(document.NewNull());
    EXPECT_EQ(root->ToString(), "{\"a\":1,\"b\":3,\"x\":4,\"list\":[\"s\",true,null]}");

    // A value held elsewhere moves: its former owner lets go of it.
    TjsnJSONArray* other = document.NewArray();
    root->AddPair("other", other);
    // AddElement takes over a value that has an owner; AddPair throws for one, as the misuse test
    // shows.
    other->AddElement(s);
    EXPECT_EQ(s->Owner(), other);
    EXPECT_EQ(root->ToString(), "{\"a\":1,\"b\":3,\"x\":4,\"list\":[true,null],\"other\":[\"s\"]}");

    TjsnJSONValue* b = root->ItemByName("b");
    root->DeleteIndex(root->IndexOfValue(b));
    EXPECT_EQ(b->Owner(), nullptr);
    // By now the list holds [true,null], since "s" moved away, so position 0 is the true.
    list->DeleteIndex(0);
    EXPECT_EQ(root->ToString(), "{\"a\":1,\"x\":4,\"list\":[null],\"other\":[\"s\"]}");
    EXPECT_EQ(root->IndexOfName("b"), -1);
}

TEST(JsonTree, MisuseIsRefused) {
    TjsnJSONDocument document;
    TjsnJSONObject* root = document.NewObject();
    TjsnJSONArray* inner = document.NewArray();
    root->AddPair("inner", inner);
    TjsnJSONDocument other;
    TjsnJSONImmediate* foreign = other.NewString("f");

    EXPECT_THROW(root->AddPair("again", inner), EjsnJSONException);  // already owned
    EXPECT_THROW(root->AddPair("self", root), EjsnJSONException);
    // root has no owner, so a check for owned values would let it through; the loop shows only by
    // looking up from inner to its containers.
    EXPECT_THROW(inner->AddElement(root), EjsnJSONException);     // would contain itself
    EXPECT_THROW(inner->AddElement(foreign), EjsnJSONException);  // lives in another document
    EXPECT_THROW(root->AddPair("none", nullptr), EjsnJSONException);
    // inner already sits in root at this point.
    EXPECT_THROW(document.SetRoot(inner), EjsnJSONException);
    // The refused calls leave no trace: none of the names "again", "self" or "none" was added.
    EXPECT_EQ(root->ToString(), "{\"inner\":[]}");
}

TEST(JsonTree, NameHashIsXxHash32) {
    struct Case {
        const char* text;
        std::uint32_t hash;
    } cases[] = {
        {"", 46947589u},  // 0x02CC5D05
        {"a", 0x550D7456u},
        {"abc", 0x32D153FFu},
        {"Nobody inspects the spammish repetition", 0xE2293B2Fu},  // stripes and tail
    };
    // The hashes are the xxHash32 results for seed 0. The longest text has 39 bytes: two stripes
    // of 16, then a tail of 7, read as one group of 4 and 3 single bytes.
    for (const auto& c : cases) {
        // The length is counted up to the first NUL, so a case with a NUL inside would be cut
        // short.
        EXPECT_EQ(jsnXXHash::HashBuffer(c.text, std::char_traits<char>::length(c.text)), c.hash) << c.text;
    }
}
