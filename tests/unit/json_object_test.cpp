/*
 * Checks the JSON document classes: typed reads from an Object and which value kinds each read
 * accepts, the three null states of a member, and how GetArray creates missing arrays. It also
 * covers sharing of objects and arrays by reference, copying and moving a Value, and
 * case-insensitive lookup in large objects. Outcome turns a read into text, either its value or
 * its error message after "! ". That lets expected successes and failures sit side by side in one
 * table.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "request/documents/documents.h"
#include "request/documents/number_format.h"

namespace kivo::json {
namespace {

// What a read gives, as text: its value, or the message it failed with.
std::string Outcome(const std::function<std::string()>& read) {
  try {
    return read();
  } catch (const Error& e) {
    // The "! " prefix keeps an error from being mistaken for a string value with the same text.
    return std::string("! ") + e.what();
  }
}

// Missing and null members read as false, 0, 0 and empty text. Otherwise each getter accepts only
// its own kind, except that an integer also reads as a float. 5.0 counts as a float, so GetInteger
// refuses it. A date-time-like string comes back with ".000" milliseconds added.
TEST(JsonObject, GetTable) {
  struct Case {
    const char* member;  // the member's value in the body; nullptr for a missing member
    std::string boolean, integer, floating, string;
  };
  const std::string typecast = "! Invalid class typecast";
  const Case cases[] = {
      {nullptr, "false", "0", "0", ""},
      {"null", "false", "0", "0", ""},
      {"true", "true", typecast, typecast, typecast},
      {"5", typecast, "5", "5", typecast},
      {"5.0", typecast, typecast, "5", typecast},
      {"\"5\"", typecast, typecast, typecast, "5"},
      {"\"2023-04-25T10:20:30\"", typecast, typecast, typecast, "2023-04-25T10:20:30.000"},
      {"{}", typecast, typecast, typecast, typecast},
      {"[]", typecast, typecast, typecast, typecast},
  };
  for (const Case& c : cases) {
    const std::string body = c.member ? std::string("{\"id\":") + c.member + "}" : "{}";
    ObjectPtr doc = Object::Parse(body);
    // The getters use "ID", "Id" and "id", which checks that member lookup ignores case.
    EXPECT_EQ(Outcome([&] { return std::string(doc->GetBoolean("ID") ? "true" : "false"); }), c.boolean) << body;
    EXPECT_EQ(Outcome([&] { return std::to_string(doc->GetInteger("Id")); }), c.integer) << body;
    EXPECT_EQ(Outcome([&] { return FloatText(doc->GetFloat("id")); }), c.floating) << body;
    EXPECT_EQ(Outcome([&] { return doc->GetString("id"); }), c.string) << body;
  }
}

TEST(JsonObject, NullStatus) {
  ObjectPtr doc = Object::Parse(R"({"rating":null,"id":0})");
  EXPECT_EQ(doc->GetNullStatus("rating"), Object::NullStatus::Null);
  // A member holding 0 is Present; only JSON null gives Null.
  EXPECT_EQ(doc->GetNullStatus("ID"), Object::NullStatus::Present);
  EXPECT_EQ(doc->GetNullStatus("mass"), Object::NullStatus::Missing);
}

TEST(JsonObject, GetArrayCreatesAMissingArrayAndRefusesOtherKinds) {
  // Parsing empty text gives an empty object instead of an error.
  ObjectPtr empty = Object::Parse("");
  EXPECT_EQ(empty->GetString("x"), "");
  EXPECT_EQ(empty->GetInteger("x"), 0);
  EXPECT_FALSE(empty->GetBoolean("x"));
  // A missing array is added as an empty member that shows in the output. A second call, in
  // another letter case, returns the same pointer.
  ArrayPtr items = empty->GetArray("items");
  ASSERT_TRUE(items);
  EXPECT_EQ(items->Length(), 0u);
  EXPECT_EQ(empty->ToCompact(), R"({"items":[]})");
  EXPECT_EQ(empty->GetArray("ITEMS"), items);  // the same array, not a second one

  ObjectPtr doc = Object::Parse(R"({"n":null,"s":"x","a":[{"id":1},2]})");
  // A null or string member is not replaced by a new array; GetArray fails instead.
  EXPECT_EQ(Outcome([&] { return std::to_string(doc->GetArray("n")->Length()); }), "! Invalid class typecast");
  EXPECT_EQ(Outcome([&] { return std::to_string(doc->GetArray("s")->Length()); }), "! Invalid class typecast");
  ArrayPtr a = doc->GetArray("a");
  EXPECT_EQ(a->ObjectAt(0)->GetInteger("id"), 1);
  // ObjectAt on a non-object element fails as a typecast, and an index past the end names that
  // index.
  EXPECT_EQ(Outcome([&] { return a->ObjectAt(1)->ToCompact(); }), "! Invalid class typecast");
  EXPECT_EQ(Outcome([&] { return a->ObjectAt(2)->ToCompact(); }), "! List index out of bounds (2)");
}

TEST(JsonObject, DocumentsAreSharedByReference) {
  ObjectPtr first = Object::New();
  ObjectPtr second = Object::New();
  ArrayPtr shared = Array::New();
  first->SetArray("data", shared);
  second->SetArray("data", shared);
  ObjectPtr inner = Object::Parse(R"({"success":true})");
  shared->AppendObject(inner);
  inner->SetInteger("n", 1);  // seen through every holder
  EXPECT_EQ(first->ToCompact(), R"({"data":[{"success":true,"n":1}]})");
  EXPECT_EQ(second->ToCompact(), first->ToCompact());
  // Dropping the first holder leaves the shared array alive through the second.
  first.reset();
  EXPECT_EQ(second->GetArray("data")->ObjectAt(0)->GetInteger("N"), 1);
}

TEST(JsonObject, ValuesCopyTextsAndShareContainers) {
  // Texts of up to 15 bytes are held inline, longer ones on the heap: both sides of that line.
  for (std::size_t n = 0; n <= 40; ++n) {
    const std::string text(n, static_cast<char>('a' + n % 26));
    const Value original = Value::FromString(text);
    Value copy = original;
    Value moved = std::move(copy);
    // A moved-from Value is null, whether its text was inline or on the heap.
    EXPECT_TRUE(copy.IsNull());
    EXPECT_EQ(original.AsString(), text);
    EXPECT_EQ(moved.AsString(), text);
    // After a copy-assignment and then an integer overwrite, the original must still hold its own
    // text.
    moved = original;
    moved = Value::FromInteger(1);
    EXPECT_EQ(original.GetString(), text);

    ObjectPtr doc = Object::New();
    // Names that differ only in case are one member, so the second call replaces the value and
    // Count stays 1.
    doc->SetString(text + "n", text);
    doc->SetString(text + "N", text + "!");
    EXPECT_EQ(doc->Count(), 1u);
    EXPECT_EQ(doc->GetString(text + "n"), text + "!");
  }
  ObjectPtr inner = Object::New();
  const Value holder = Value::FromObject(inner);
  const Value second = holder;
  inner->SetInteger("n", 1);
  EXPECT_EQ(second.AsObject()->GetInteger("n"), 1);
  // There are three owners: inner, holder and second. Copying a Value that holds an object shares
  // the pointer instead of copying the object.
  EXPECT_EQ(inner.use_count(), 3);
}

TEST(JsonObject, ManyMembersStayOrderedAndFoundWithoutRegardToCase) {
  // Past a few members lookups go through the hash index; it must agree with the order kept.
  ObjectPtr doc = Object::New();
  for (int i = 0; i < 1000; ++i) doc->SetInteger("Member" + std::to_string(i), i);
  // Every seventh member is rewritten under an upper-case name. The update must happen in place,
  // keeping the original name and position.
  for (int i = 0; i < 1000; i += 7) doc->SetInteger("MEMBER" + std::to_string(i), -i);
  doc->SetString("extra", "last");
  ASSERT_EQ(doc->Count(), 1001u);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(doc->MemberAt(i).name, "Member" + std::to_string(i));
    // i % 7 is zero exactly for the rewritten members, which now hold -i.
    EXPECT_EQ(doc->GetInteger("member" + std::to_string(i)), i % 7 ? i : -i);
  }
  EXPECT_EQ(doc->MemberAt(1000).name, "extra");
  // A name never added must miss even once lookups go through the index.
  EXPECT_EQ(doc->GetNullStatus("member1000"), Object::NullStatus::Missing);
}

}  // namespace
}  // namespace kivo::json
