/*
 * Checks how parsed JSON values are replaced, removed, handed between containers and copied
 * between documents. Each test parses a literal, changes the tree through the value methods and
 * compares its compact text, so one string shows order, names and values together. The steps of a
 * test build on each other: later expectations depend on the positions and owners that earlier
 * stores left behind. Refused calls are compared by their exact message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "documents/json/jsnJSON.h"

namespace qm {
namespace {

TjsnJSONDocument Parse(const char* text) {
    return TjsnJSONValue::ParseText(text, TjsnDuplicates::KeepAll);
}

// Catches EjsnJSONException alone, so another kind of exception escapes and fails the test. A call
// that does not throw gives "no exception", which then shows as a mismatch with the expected
// message.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EjsnJSONException& e) {
        return e.what();
    }
    return "no exception";
}

TEST(JsonStore, StoreElementOnObjectsAndArrays) {
    TjsnJSONDocument doc = Parse(R"({"a":1,"b":2})");
    TjsnJSONValue* root = doc.Root();
    root->StoreElement(0, doc.NewString("x"));  // replaces
    root->StoreElement(5, doc.NewNumber("9"));  // past the end: a member named "5"
    // Position 1 is still "b" here, because "5" was appended behind it at position 2.
    root->StoreElement(1, nullptr);             // none removes
    EXPECT_EQ(root->ToString(), R"({"a":"x","5":9})");
    root->StoreItem("a", doc.NewBoolean(false));
    root->StoreItem("new", doc.NewNull());
    EXPECT_EQ(root->ToString(), R"({"a":false,"5":9,"new":null})");
    // This form takes the hash ready made, next to the name it was computed from; the 9 stored
    // above gives way to 10.
    root->StoreHashedItem(TjsnJSONValue::NameHash("5"), "5", doc.NewNumber("10"));
    EXPECT_EQ(root->HashedItems(TjsnJSONValue::NameHash("5"), "5")->ToString(), "10");

    TjsnJSONDocument arr = Parse("[1,2,3]");
    TjsnJSONValue* a = arr.Root();
    // The parsed elements sit at 0 to 2, so 3 and 4 are filled and the new one lands at 5, which
    // makes the count 6.
    a->StoreElement(5, arr.NewNumber("6"));  // undefined values fill the gap
    EXPECT_EQ(a->ChildCount(), 6);
    EXPECT_EQ(TjsnJSONValue::ValueKind(a->Elements(4)), TjsnValueKind::Undefined);
    a->StoreElement(5, nullptr);  // the last position: removed
    EXPECT_EQ(a->ChildCount(), 5);
    // Clearing the place instead of closing it keeps the later positions valid: the 3 is still
    // found under "2" below.
    a->StoreElement(0, nullptr);  // elsewhere: becomes undefined
    EXPECT_EQ(TjsnJSONValue::ValueKind(a->Elements(0)), TjsnValueKind::Undefined);
    // An array reads the name as a position, so this replaces the 2 at position 1.
    a->StoreItem("1", arr.NewString("two"));
    EXPECT_EQ(TjsnJSONValue::AsText(a->Values(1)), "two");
    EXPECT_EQ(TjsnJSONValue::AsText(a->Values("2")), "3");
    EXPECT_EQ(a->Names(1), "1");

    EXPECT_EQ(ErrorOf([&] { a->StoreElement(-1, arr.NewNull()); }), "Invalid array index \"-1\"");
    EXPECT_EQ(ErrorOf([&] { a->StoreItem("x", arr.NewNull()); }), "Invalid array member \"x\"");
    TjsnJSONValue* three = a->Elements(2);
    EXPECT_EQ(ErrorOf([&] { three->StoreElement(0, arr.NewNull()); }), "Can't set element \"0\" of immediate value");
    EXPECT_EQ(ErrorOf([&] { three->StoreItem("m", arr.NewNull()); }), "Can't set member \"m\" of immediate value");
    EXPECT_EQ(ErrorOf([&] { TjsnJSONValue::StoreHashedItem(nullptr, 0, "m", arr.NewNull()); }),
              "Can't set member \"m\" of Undefined");
}

TEST(JsonStore, ValuesMoveBetweenContainersAndHolders) {
    TjsnJSONDocument doc = Parse(R"({"from":[1,{"k":"v"},3],"to":[]})");
    TjsnJSONValue* from = doc.Root()->Items("from");
    // The cast holds because "to" was parsed from [], which makes it an array.
    auto* to = static_cast<TjsnJSONArray*>(doc.Root()->Items("to"));
    TjsnJSONValue* moved = from->Elements(1);
    to->AddElement(moved);
    EXPECT_EQ(moved->Owner(), to);
    EXPECT_EQ(doc.Root()->ToString(), R"({"from":[1,3],"to":[{"k":"v"}]})");
    doc.Root()->StoreItem("again", moved);  // an object takes it over too
    EXPECT_EQ(moved->Owner(), doc.Root());
    EXPECT_EQ(doc.Root()->ToString(), R"({"from":[1,3],"to":[],"again":{"k":"v"}})");
    // A held value survives its container letting go of it.
    moved->IncRef();
    // The reference taken just before is what keeps the value readable once "again" lets go of it.
    doc.Root()->StoreItem("again", nullptr);
    EXPECT_EQ(moved->Owner(), nullptr);
    EXPECT_EQ(moved->ToString(), R"({"k":"v"})");
    EXPECT_EQ(moved->RefCount(), 0);
    TjsnJSONValue::ReleaseIfAssigned(moved);  // the last holder frees it
    EXPECT_EQ(moved->ChildCount(), 0);
    TjsnJSONValue::ReleaseIfAssigned(nullptr);
    // DetachFromOwner clears the link, so the container forgets the value without freeing it.
    TjsnJSONValue* one = from->Elements(0);
    one->DetachFromOwner();
    EXPECT_EQ(from->ToString(), "[3]");
    EXPECT_EQ(one->ToString(), "1");
}

TEST(JsonStore, CloneMergeAndFalseLike) {
    TjsnJSONDocument doc = Parse(R"({"a":{"x":1,"y":[1,2]},"s":"t"})");
    TjsnJSONDocument other = Parse(R"({"a":{"y":"new","z":true},"b":null})");
    TjsnJSONValue* copy = TjsnJSONValue::CloneValue(doc.Root(), other);
    EXPECT_EQ(copy->ToString(), doc.Root()->ToString());
    EXPECT_EQ(TjsnJSONValue::CloneValue(nullptr, other), nullptr);
    // Released before the copy is read again, so a clone that still leaned on its source document
    // would show up here.
    doc.Release();  // the clone lives in the other document
    EXPECT_EQ(copy->ToString(), R"({"a":{"x":1,"y":[1,2]},"s":"t"})");

    // Nested objects merge member by member, as clones; the source stays as it was.
    copy->MergeFrom(*other.Root());
    EXPECT_EQ(copy->ToString(), R"({"a":{"y":"new","z":true},"s":"t","b":null})");
    EXPECT_EQ(other.Root()->ToString(), R"({"a":{"y":"new","z":true},"b":null})");
    EXPECT_NE(copy->Items("a"), other.Root()->Items("a"));
    // The receiver is an object here and the string "t" is refused as a source; below, an array or
    // an immediate value as receiver is refused with a message of its own.
    EXPECT_EQ(ErrorOf([&] { copy->MergeFrom(*copy->Items("s")); }), "Can only extend Object with Object");
    TjsnJSONDocument arr = Parse("[1]");
    EXPECT_EQ(ErrorOf([&] { arr.Root()->MergeFrom(*arr.Root()); }), "Cannot extend arrays (yet)");
    EXPECT_EQ(ErrorOf([&] { arr.Root()->Elements(0)->MergeFrom(*arr.Root()); }), "Cannot extend immediate values");

    TjsnJSONDocument values = Parse(R"([null,"",0,"0",false,true,{},[]])");
    // Entries pair with the parsed array by position, so a value added to one needs its entry in
    // the other and a new loop bound.
    const bool expected[] = {true, true, false, false, true, false, false, false};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(values.Root()->Elements(i)->IsFalseLike(), expected[i]) << i;
    auto* text = static_cast<TjsnJSONImmediate*>(values.Root()->Elements(3));
    text->SetIsNull(true);
    EXPECT_EQ(TjsnJSONValue::AsText(text), "null");
    // Taking the null mark off leaves an empty string; the former text "0" does not come back.
    text->SetIsNull(false);
    EXPECT_EQ(text->ValueKind(), TjsnValueKind::String);
    EXPECT_EQ(text->ToString(), R"("")");
}

}  // namespace
}  // namespace qm
