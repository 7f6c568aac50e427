// The JSON forms of every record: the text form in field order, the value form with sorted
// keys, and reading back with the decoder's exact error texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "records/trust.hpp"

namespace keldravine::records {
namespace {

// One record's forms. `full` sets every field, each text to its own key so that a field
// written under another field's key shows; `minimal` sets only what is required.
template <class T>
struct FormCase {
  T full;
  std::string full_text;
  T minimal;
  // An unset optional field is written as null and never left out, so this text has the same keys
  // as full_text.
  std::string minimal_text;
  // In the same order as the JSON keys, but in the columns' own terms: a column can have another
  // name than its key, or stand inside an SQL expression.
  std::string columns;                // the column list of the statement that reads its rows
  // Used by expect_reads_back alone, so cases that are only written leave it empty. The order
  // matters there, because the first missing one is the one reported.
  std::vector<std::string> required;  // in declared order
};

// A text that does not parse is recorded as a failure and replaced by a default value, so the
// caller goes on and its own comparison fails too.
json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << value.error();
  return value ? *value : json::Value();
}

// Keeps the object's own iteration order and does not sort, which is what lets the callers test
// that order.
std::vector<std::string> keys_of(const json::Value& object) {
  std::vector<std::string> keys;
  for (const auto& [key, member] : object.items()) keys.push_back(key);
  return keys;
}

// The object's members as an array in field order.
template <Record T>
json::Value as_array(const json::Value& object) {
  // at() is used for its failure on a missing key: the object must hold every field of T,
  // including the null ones, or the positions would shift.
  json::Value array = json::Value::array();
  for (auto name : field_names<T>()) array.push_back(object.at(std::string(name)));
  return array;
}

template <Record T>
void expect_text_form(const FormCase<T>& c) {
  // These are comparisons of whole strings, so key order, spacing, escapes and the way numbers are
  // written all count.
  EXPECT_EQ(to_json_text(c.full), c.full_text);
  EXPECT_EQ(to_json_text(c.minimal), c.minimal_text);
  EXPECT_EQ(select_columns<T>(), c.columns);
  // The dispatcher writes a returned record, and a list of them, with this same form.
  EXPECT_EQ(dispatch::encode(Result<T>(c.full)).payload, c.full_text);
  // A list is the records' own texts between brackets with a bare comma, so a full and a minimal
  // record together also show that one does not affect the other.
  EXPECT_EQ(dispatch::encode(Result<std::vector<T>>(std::vector<T>{c.full, c.minimal})).payload,
            "[" + c.full_text + "," + c.minimal_text + "]");
}

template <ValueRecord T>
void expect_value_form(const FormCase<T>& c) {
  const json::Value value = to_value(c.full);
  // The same members as the text form, every key held, kept in byte-wise key order.
  EXPECT_EQ(json::dump(value), json::dump(parsed(c.full_text)));
  // Both dumps above come from objects with sorted keys, so they cannot show the order by
  // themselves; the keys are taken out and tested here.
  auto keys = keys_of(value);
  EXPECT_EQ(keys.size(), field_count<T>);
  EXPECT_TRUE(std::ranges::is_sorted(keys));
  const json::Value minimal = to_value(c.minimal);
  // An absent field is held as a null member, so the minimal record has as many members as the
  // full one. as_array and the removals in the member cases rely on a key being there for each
  // field.
  EXPECT_EQ(minimal.size(), field_count<T>);
  EXPECT_EQ(json::dump(minimal), json::dump(parsed(c.minimal_text)));
}

template <ReadableRecord T>
void expect_reads_back(const FormCase<T>& c) {
  const std::string name(T::record_name);
  const auto count = field_count<T>;
  // The decoder's wording for a wrong length, built from the field count so that it follows the
  // record: Grantor, with 12 fields, gives "struct Grantor with 12 elements".
  const std::string array_text = "struct " + name + " with " + std::to_string(count) + " elements";

  // text -> value -> record, and value form -> record
  for (const auto& [record, text] : {std::pair{c.full, c.full_text}, std::pair{c.minimal, c.minimal_text}}) {
    // This route goes through the parser, and the one below takes the value form directly. Both
    // must give the same record, since numbers can arrive from the parser in another integer type
    // than to_value gives them.
    auto from_text = deserialize<T>(parsed(text));
    ASSERT_TRUE(from_text) << from_text.error();
    EXPECT_EQ(*from_text, record);
    auto from_value = deserialize<T>(to_value(record));
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(*from_value, record);
  }

  // Missing fields are reported in declared order, whatever the key order.
  for (size_t first = 0; first < c.required.size(); ++first) {
    json::Value object = to_value(c.full);
    // Removes the required key at first and every one after it, so several are missing at once and
    // the error must name the earliest declared. With id, trust_id and name required and first =
    // 1, both trust_id and name are gone; the message must say trust_id, although name sorts
    // before it.
    for (size_t i = first; i < c.required.size(); ++i) object.erase(c.required[i]);
    // The object can be moved from because each round builds a new one.
    auto read = deserialize<T>(std::move(object));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "missing field `" + c.required[first] + "`");
  }
  // Only the required keys: every other field absent.
  json::Value bare = json::Value::object();
  // The values come from full, yet the result is compared with minimal. This works only while a
  // case gives its required fields the same values in both records, as with version = 3 in the
  // grantor version case.
  for (const auto& key : c.required) bare[key] = to_value(c.full).at(key);
  auto read_bare = deserialize<T>(bare);
  ASSERT_TRUE(read_bare) << read_bare.error();
  // A key that is not there must read the same as one that is null: minimal_text above spelled the
  // nulls out, and this object has no such keys.
  EXPECT_EQ(*read_bare, c.minimal);

  // The array form, by position.
  const json::Value array = as_array<T>(to_value(c.full));
  // Elements are matched to fields by declared position, not by key order, so two fields swapped
  // in the table would put values under the wrong names here.
  auto read_array = deserialize<T>(array);
  ASSERT_TRUE(read_array) << read_array.error();
  EXPECT_EQ(*read_array, c.full);
  json::Value shorter = array;
  // Drops only the last field. Even where that field is optional, the array form does not treat a
  // missing tail as absent.
  shorter.erase(shorter.size() - 1);
  json::Value longer = array;
  // The extra element is null on purpose of showing that its content does not matter: the length
  // alone is refused.
  longer.push_back(nullptr);
  struct Bad {
    json::Value value;
    std::string error;
  };
  // For Grantor the short array gives "invalid length 11, expected struct Grantor with 12
  // elements" and the long one "invalid length 13, expected fewer elements in array". Too short
  // and too long are worded differently, and an input that is neither object nor array names the
  // struct without its element count.
  const Bad bad[] = {
      {shorter, "invalid length " + std::to_string(count - 1) + ", expected " + array_text},
      {longer, "invalid length " + std::to_string(count + 1) + ", expected fewer elements in array"},
      {json::Value::array(), "invalid length 0, expected " + array_text},
      {nullptr, "invalid type: null, expected struct " + name},
      {"id", "invalid type: string \"id\", expected struct " + name},
      {7, "invalid type: integer `7`, expected struct " + name},
  };
  for (const auto& b : bad) {
    auto read = deserialize<T>(b.value);
    ASSERT_FALSE(read) << json::dump(b.value);
    EXPECT_EQ(read.error(), b.error);
  }
}

// Members changed in the value form before reading it back; `error` empty when it reads.
struct MemberCase {
  // Shown with a failure and also handed to the check function, which picks its expectations by
  // this text. Rewording it in a case without doing so in the check would silently skip those
  // expectations.
  const char* what;
  json::Value changes;  // members to set; a null-valued "-key" member removes the key
  std::string error;
};

// Each case starts from a fresh value form of full, so changes do not carry over to the next. The
// check runs only for cases that read, because a failed read has no record to look at.
template <ReadableRecord T>
void expect_member_cases(const T& full, const std::vector<MemberCase>& cases,
                         const std::function<void(const T&, const char*)>& check = {}) {
  for (const auto& c : cases) {
    json::Value object = to_value(full);
    for (const auto& [key, member] : c.changes.items()) {
      // "-name" removes the key name, and the value given beside it is ignored. This lets one list
      // of members express both setting and removing.
      if (key.starts_with("-")) {
        object.erase(key.substr(1));
      } else {
        // Sets an existing member or adds a new one, which is how unknown keys get into the
        // object.
        object[key] = member;
      }
    }
    auto read = deserialize<T>(std::move(object));
    if (c.error.empty()) {
      // A fatal failure returns from this helper, so the cases after a failing one are not run.
      ASSERT_TRUE(read) << c.what << ": " << read.error();
      // An empty std::function converts to false; calling it would throw std::bad_function_call.
      if (check) check(*read, c.what);
    } else {
      ASSERT_FALSE(read) << c.what;
      EXPECT_EQ(read.error(), c.error) << c.what;
    }
  }
}

TEST(TrustRecord, TextAndValueForms) {
  // COALESCE(terms_notarized, 0) reads a NULL column as 0, so a trust read from a row has false
  // there. The null in minimal_text belongs to a record built in code without the field.
  // trust_settings holds JSON as a plain string, so its quotes are escaped in the text instead of
  // the settings becoming a nested object.
  const FormCase<Trust> c{
      .full = {.id = "id", .name = "name", .type = "type", .state = "state", .created_at = "created_at",
               .updated_at = "updated_at", .established_date = "established_date",
               .effective_date = "effective_date", .terms = "terms", .is_draft = true, .is_encrypted = false,
               .trust_settings = R"({"auto_regenerate":true})", .terms_notarized = false},
      .full_text =
          R"({"id":"id","name":"name","type":"type","state":"state","created_at":"created_at","updated_at":"updated_at","established_date":"established_date","effective_date":"effective_date","terms":"terms","is_draft":true,"is_encrypted":false,"trust_settings":"{\"auto_regenerate\":true}","terms_notarized":false})",
      .minimal = {.id = "id", .name = "name", .type = "type", .created_at = "created_at", .updated_at = "updated_at"},
      .minimal_text =
          R"({"id":"id","name":"name","type":"type","state":null,"created_at":"created_at","updated_at":"updated_at","established_date":null,"effective_date":null,"terms":null,"is_draft":false,"is_encrypted":false,"trust_settings":null,"terms_notarized":null})",
      .columns = "id, name, type, state, created_at, updated_at, established_date, effective_date, terms, is_draft, "
                 "is_encrypted, trust_settings, COALESCE(terms_notarized, 0)",
  };
  expect_text_form(c);
  expect_value_form(c);

  // The next checks look at the types of single members, which a comparison of dumps would show
  // less directly.
  const json::Value value = to_value(c.full);
  // In byte-wise order a key comes before any longer key that starts with it, so terms stands
  // before terms_notarized, and both before trust_settings.
  EXPECT_EQ(keys_of(value),
            (std::vector<std::string>{"created_at", "effective_date", "established_date", "id", "is_draft",
                                      "is_encrypted", "name", "state", "terms", "terms_notarized",
                                      "trust_settings", "type", "updated_at"}));
  // Settings stay one string in both forms; flags are booleans, never the columns' 1 and 0.
  EXPECT_EQ(value.at("trust_settings"), R"({"auto_regenerate":true})");
  EXPECT_TRUE(value.at("is_draft").is_boolean());
  EXPECT_TRUE(value.at("terms_notarized").is_boolean());

  // Names and terms with quotes, line breaks, a solidus and non-ASCII letters.
  Trust named = c.minimal;
  // The \xC3\xA9 pairs are one letter each in UTF-8. The hex escape ends at the t because t is not
  // a hex digit; a letter from a to f there would be taken into the escape.
  named.name = "The \"Rose\" Trust\n/ \xC3\xA9t\xC3\xA9\t\x01";
  EXPECT_TRUE(to_json_text(named).starts_with(
      "{\"id\":\"id\",\"name\":\"The \\\"Rose\\\" Trust\\n/ \xC3\xA9t\xC3\xA9\\t\\u0001\",\"type\":"))
      << to_json_text(named);
}

TEST(EntityResponseRecord, TrustThenEightListsInReadingOrder) {
  const Trust trust{.id = "t", .name = "n", .type = "revocable", .created_at = "c", .updated_at = "u",
                    .is_draft = true, .terms_notarized = false};
  // The nested trust must have the same text as a trust written alone, so the expected strings are
  // built from this one.
  const std::string trust_text = to_json_text(trust);

  // A list with no rows is written as [] and not as null, so a reader can go through it without a
  // null check.
  EntityResponse empty{.trust = trust};
  EXPECT_EQ(to_json_text(empty), "{\"trust\":" + trust_text +
                                     R"(,"beneficiaries":[],"trustees":[],"grantors":[],"representatives":[],"trust_protectors":[],"assets":[],"documents":[],"meeting_minutes":[]})");

  // Trustees, grantors and documents stay empty between filled lists, so that an empty list
  // neither drops its key nor disturbs the commas around it.
  EntityResponse listing{
      .trust = trust,
      .beneficiaries = {{.id = "b1", .trust_id = "t", .name = "First"}, {.id = "b2", .trust_id = "t", .name = "Second"}},
      .representatives = {{.id = "r", .trust_id = "t", .name = "Rep"}},
      .trust_protectors = {{.id = "p", .trust_id = "t"}},
      .assets = {{.id = "a", .trust_id = "t", .name = "House", .value = 1500}},
      .meeting_minutes = {{.id = "m", .trust_id = "t", .meeting_date = "2026-01-02", .votes_for = 3}},
  };
  const std::string text = to_json_text(listing);
  const auto parsed_listing = parsed(text);
  // Parsing keeps the order of arrays but sorts the keys of objects. The order of rows can
  // therefore be tested on the parsed value, while the order of the lists has to be looked for in
  // the text.
  EXPECT_EQ(parsed_listing.at("beneficiaries").size(), 2u);
  EXPECT_EQ(parsed_listing.at("beneficiaries")[0].at("id"), "b1");
  EXPECT_EQ(parsed_listing.at("beneficiaries")[1].at("id"), "b2");
  // The search string spans the end of one list and the start of the next, which fixes their order
  // and the single comma between them.
  EXPECT_NE(text.find(R"("grantors":[],"representatives":[{"id":"r",)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(,"trust_protectors":[{"id":"p","trust_id":"t","name":null,)"), std::string::npos) << text;
  // value is floating point, so the whole number 1500 is written as 1500.0.
  EXPECT_NE(text.find(R"("value":1500.0,)"), std::string::npos) << text;
  // Vote counts are integers and have no decimal point; a count that was not set is null, which
  // differs from zero votes.
  EXPECT_NE(text.find(R"("votes_for":3,"votes_against":null,)"), std::string::npos) << text;
  // None of the sample values contains a space, so a space found here could only come from the
  // writer itself.
  EXPECT_EQ(text.find(' '), std::string::npos);

  // The 30 characters end exactly after the colon of "beneficiaries", far enough to show that a
  // missing trust is null and that its key is still written first.
  EXPECT_EQ(to_json_text(EntityResponse{}).substr(0, 30), R"({"trust":null,"beneficiaries":)");
}

TEST(AssetRecord, AllForms) {
  // The key asset_type is read from the column type, the one place in this record where the two
  // names differ. value is set as 250000 and written as 250000.0.
  const FormCase<Asset> c{
      .full = {.id = "id", .trust_id = "trust_id", .name = "name", .asset_type = "asset_type",
               .description = "description", .value = 250000, .account_number = "account_number",
               .institution = "institution", .location = "location", .allocated_to = "allocated_to",
               .notes = "notes", .address = "address", .city = "city", .state = "state", .zip = "zip",
               .created_at = "created_at", .updated_at = "updated_at"},
      .full_text =
          R"({"id":"id","trust_id":"trust_id","name":"name","asset_type":"asset_type","description":"description","value":250000.0,"account_number":"account_number","institution":"institution","location":"location","allocated_to":"allocated_to","notes":"notes","address":"address","city":"city","state":"state","zip":"zip","created_at":"created_at","updated_at":"updated_at"})",
      .minimal = {.id = "id", .trust_id = "trust_id", .name = "name"},
      .minimal_text =
          R"({"id":"id","trust_id":"trust_id","name":"name","asset_type":null,"description":null,"value":null,"account_number":null,"institution":null,"location":null,"allocated_to":null,"notes":null,"address":null,"city":null,"state":null,"zip":null,"created_at":null,"updated_at":null})",
      .columns = "id, trust_id, name, type, description, value, account_number, institution, location, allocated_to, "
                 "notes, address, city, state, zip, created_at, updated_at",
      .required = {"id", "trust_id", "name"},
  };
  expect_text_form(c);
  expect_value_form(c);
  expect_reads_back(c);

  // Values that have no number: null in both forms, like an absent one.
  for (double odd : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    // Everything else stays minimal, so the text can be compared as a whole with minimal_text,
    // where value is null.
    Asset asset = c.minimal;
    asset.value = odd;
    // JSON has no way to write infinity or NaN, and printing them as they are would make the whole
    // text unreadable to a parser.
    EXPECT_EQ(to_json_text(asset), c.minimal_text);
    EXPECT_TRUE(to_value(asset).at("value").is_null());
  }
  Asset huge = c.minimal;
  huge.value = 1e16;
  // A large magnitude switches to exponent form with a signed exponent and no ".0", unlike
  // 250000.0 above.
  EXPECT_NE(to_json_text(huge).find(R"("value":1e+16,)"), std::string::npos);

  // An integer is accepted for a floating-point field, but a string or a boolean is not converted.
  // Keys match exactly: type and Name are unknown keys and are ignored, so asset_type stays unset.
  // Types are checked while members are visited and missing fields only afterwards, hence the bad
  // city is reported and not the missing id. Among the bad zip = 2, address = 1 and notes = 3,
  // address sorts first, and the number in the message shows it.
  expect_member_cases<Asset>(
      c.full,
      {
          {"a whole number", {{"value", 5}}, ""},
          {"a number in a string", {{"value", "5"}}, "invalid type: string \"5\", expected f64"},
          {"a flag for a number", {{"value", true}}, "invalid type: boolean `true`, expected f64"},
          {"the column's name is no key", {{"-asset_type", nullptr}, {"type", "house"}}, ""},
          {"a changed personal field", {{"account_number", "12-34"}}, ""},
          {"a null name", {{"name", nullptr}}, "invalid type: null, expected a string"},
          {"an unknown key", {{"Name", 1}, {"extra", json::Value::array()}}, ""},
          {"a bad member before a missing one", {{"-id", nullptr}, {"city", 1}},
           "invalid type: integer `1`, expected a string"},
          {"members are visited in key order", {{"zip", 2}, {"address", 1}, {"notes", 3}},
           "invalid type: integer `1`, expected a string"},
          {"an optional text as a map", {{"notes", json::Value::object()}}, "invalid type: map, expected a string"},
      },
      [](const Asset& asset, const char* what) {
        // Made a std::string so that == compares the characters; two const char pointers would be
        // compared by address.
        const std::string w = what;
        if (w == "a whole number") { EXPECT_EQ(asset.value, 5.0); }
        if (w == "the column's name is no key") { EXPECT_FALSE(asset.asset_type); }
        if (w == "a changed personal field") {
          EXPECT_EQ(asset.account_number, "12-34");
          // Fields next to the changed one must come through untouched.
          EXPECT_EQ(asset.value, 250000.0);
          EXPECT_EQ(asset.city, "city");
        }
      });
}

TEST(DocumentRecord, TextForm) {
  // As with assets, the key doc_type is filled from the column type. The required list is left out
  // because this record is not read back.
  const FormCase<Document> c{
      .full = {.id = "id", .trust_id = "trust_id", .name = "name", .doc_type = "doc_type", .file_path = "file_path",
               .file_hash = "file_hash", .is_notarized = true, .notarization_date = "notarization_date",
               .notarization_doc = "notarization_doc", .created_at = "created_at", .updated_at = "updated_at"},
      .full_text =
          R"({"id":"id","trust_id":"trust_id","name":"name","doc_type":"doc_type","file_path":"file_path","file_hash":"file_hash","is_notarized":true,"notarization_date":"notarization_date","notarization_doc":"notarization_doc","created_at":"created_at","updated_at":"updated_at"})",
      .minimal = {.id = "id", .trust_id = "trust_id", .name = "name"},
      .minimal_text =
          R"({"id":"id","trust_id":"trust_id","name":"name","doc_type":null,"file_path":null,"file_hash":null,"is_notarized":null,"notarization_date":null,"notarization_doc":null,"created_at":null,"updated_at":null})",
      .columns = "id, trust_id, name, type, file_path, file_hash, is_notarized, notarization_date, notarization_doc, "
                 "created_at, updated_at",
  };
  expect_text_form(c);
  Document unnotarized = c.minimal;
  // The flag has three states: unset is null, as in minimal_text, while an explicit false is
  // written as false. A writer that skipped false values would lose the difference.
  unnotarized.is_notarized = false;
  EXPECT_NE(to_json_text(unnotarized).find(R"("is_notarized":false,)"), std::string::npos);
  // Documents have only the text form. Giving the record a value form or making it readable stops
  // this file from compiling until the line is changed, and then the matching expect_ helpers
  // apply.
  static_assert(!ValueRecord<Document> && !ReadableRecord<Document>);
}

TEST(MeetingMinuteRecord, TextForm) {
  // The votes cover the edges of the number writer: 0 must be 0 and not null, and the lowest
  // 32-bit value, -2147483648, must keep all its digits although its positive counterpart does not
  // fit the type. The name is optional here and meeting_date is required, the other way round from
  // most records with a name.
  const FormCase<MeetingMinute> c{
      .full = {.id = "id", .trust_id = "trust_id", .name = "name", .meeting_date = "meeting_date",
               .meeting_time = "meeting_time", .meeting_type = "meeting_type", .location = "location",
               .attendees = "attendees", .agenda = "agenda", .discussion = "discussion", .decisions = "decisions",
               .votes_for = 3, .votes_against = 0, .votes_abstain = std::numeric_limits<std::int32_t>::min(),
               .action_items = "action_items", .next_meeting_date = "next_meeting_date",
               .conducted_by = "conducted_by", .notes = "notes", .created_at = "created_at",
               .updated_at = "updated_at"},
      .full_text =
          R"({"id":"id","trust_id":"trust_id","name":"name","meeting_date":"meeting_date","meeting_time":"meeting_time","meeting_type":"meeting_type","location":"location","attendees":"attendees","agenda":"agenda","discussion":"discussion","decisions":"decisions","votes_for":3,"votes_against":0,"votes_abstain":-2147483648,"action_items":"action_items","next_meeting_date":"next_meeting_date","conducted_by":"conducted_by","notes":"notes","created_at":"created_at","updated_at":"updated_at"})",
      .minimal = {.id = "id", .trust_id = "trust_id", .meeting_date = "meeting_date"},
      .minimal_text =
          R"({"id":"id","trust_id":"trust_id","name":null,"meeting_date":"meeting_date","meeting_time":null,"meeting_type":null,"location":null,"attendees":null,"agenda":null,"discussion":null,"decisions":null,"votes_for":null,"votes_against":null,"votes_abstain":null,"action_items":null,"next_meeting_date":null,"conducted_by":null,"notes":null,"created_at":null,"updated_at":null})",
      .columns = "id, trust_id, name, meeting_date, meeting_time, meeting_type, location, attendees, agenda, "
                 "discussion, decisions, votes_for, votes_against, votes_abstain, action_items, next_meeting_date, "
                 "conducted_by, notes, created_at, updated_at",
  };
  expect_text_form(c);
  // Text form only, as for documents, so neither to_value nor deserialize is tried on it.
  static_assert(!ValueRecord<MeetingMinute> && !ReadableRecord<MeetingMinute>);
}

TEST(GrantorRecord, AllForms) {
  // Only id, trust_id and name are required, so a grantor with no contact details at all reads
  // back, and each missing detail is written as null.
  const FormCase<Grantor> c{
      .full = {.id = "id", .trust_id = "trust_id", .name = "name", .address = "address", .city = "city",
               .state = "state", .zip = "zip", .email = "email", .phone = "phone", .conditions = "conditions",
               .created_at = "created_at", .updated_at = "updated_at"},
      .full_text =
          R"({"id":"id","trust_id":"trust_id","name":"name","address":"address","city":"city","state":"state","zip":"zip","email":"email","phone":"phone","conditions":"conditions","created_at":"created_at","updated_at":"updated_at"})",
      .minimal = {.id = "id", .trust_id = "trust_id", .name = "name"},
      .minimal_text =
          R"({"id":"id","trust_id":"trust_id","name":"name","address":null,"city":null,"state":null,"zip":null,"email":null,"phone":null,"conditions":null,"created_at":null,"updated_at":null})",
      .columns = "id, trust_id, name, address, city, state, zip, email, phone, conditions, created_at, updated_at",
      .required = {"id", "trust_id", "name"},
  };
  expect_text_form(c);
  expect_value_form(c);
  expect_reads_back(c);
  // Spelled out rather than derived from the field table, so a key that changes in the table
  // cannot change the expectation with it.
  EXPECT_EQ(keys_of(to_value(c.full)),
            (std::vector<std::string>{"address", "city", "conditions", "created_at", "email", "id", "name", "phone",
                                      "state", "trust_id", "updated_at", "zip"}));
  // grantor_id belongs to the version record and is ignored here like any unknown key. Name does
  // not stand in for name: the key compare is case-sensitive, so with name removed the field
  // counts as missing.
  expect_member_cases<Grantor>(c.full, {
                                           {"a null condition", {{"conditions", nullptr}}, ""},
                                           {"a key of another record", {{"grantor_id", "g"}}, ""},
                                           {"the name in other letters", {{"-name", nullptr}, {"Name", "n"}},
                                            "missing field `name`"},
                                       });
}

TEST(GrantorVersionRecord, AllForms) {
  // Unlike a grantor, a version may lack a name but must have created_at, which is the last field
  // in declared order. An array one element short therefore loses a required field here and an
  // optional one in the other records read back, with the same kind of length error.
  const FormCase<GrantorVersion> c{
      .full = {.id = "id", .grantor_id = "grantor_id", .version = 3, .name = "name", .address = "address",
               .city = "city", .state = "state", .zip = "zip", .email = "email", .phone = "phone",
               .conditions = "conditions", .created_at = "created_at"},
      .full_text =
          R"({"id":"id","grantor_id":"grantor_id","version":3,"name":"name","address":"address","city":"city","state":"state","zip":"zip","email":"email","phone":"phone","conditions":"conditions","created_at":"created_at"})",
      .minimal = {.id = "id", .grantor_id = "grantor_id", .version = 3, .created_at = "created_at"},
      .minimal_text =
          R"({"id":"id","grantor_id":"grantor_id","version":3,"name":null,"address":null,"city":null,"state":null,"zip":null,"email":null,"phone":null,"conditions":null,"created_at":"created_at"})",
      .columns = "id, grantor_id, version, name, address, city, state, zip, email, phone, conditions, created_at",
      // In key order created_at would come first; declared order reports version before it.
      .required = {"id", "grantor_id", "version", "created_at"},
  };
  expect_text_form(c);
  expect_value_form(c);
  expect_reads_back(c);
  // The type is tested because a version held as 3.0 would not read back: the reader refuses
  // floating point for this field.
  EXPECT_TRUE(to_value(c.full).at("version").is_number_integer());

  // Both ends of the 32-bit range are accepted, and one step beyond either is refused as an
  // invalid value, meaning the right type but out of range. A fraction or a text is an invalid
  // type instead, even 3.0, whose value is whole. The largest unsigned 64-bit number must be
  // reported with its own digits; a cast to a signed type would turn it into -1, which is in
  // range.
  expect_member_cases<GrantorVersion>(
      c.full,
      {
          {"lowest", {{"version", -2147483648LL}}, ""},
          {"highest", {{"version", 2147483647}}, ""},
          {"one above", {{"version", 2147483648LL}}, "invalid value: integer `2147483648`, expected i32"},
          {"one below", {{"version", -2147483649LL}}, "invalid value: integer `-2147483649`, expected i32"},
          {"far above", {{"version", 18446744073709551615ULL}},
           "invalid value: integer `18446744073709551615`, expected i32"},
          {"with a fraction", {{"version", 3.0}}, "invalid type: floating point `3.0`, expected i32"},
          {"as text", {{"version", "3"}}, "invalid type: string \"3\", expected i32"},
          {"a null time", {{"created_at", nullptr}}, "invalid type: null, expected a string"},
          {"a null name", {{"name", nullptr}}, ""},
          {"no name", {{"-name", nullptr}}, ""},
      },
      [](const GrantorVersion& version, const char* what) {
        const std::string w = what;
        // The limits must arrive unchanged, which shows that the range check includes them.
        if (w == "lowest") { EXPECT_EQ(version.version, std::numeric_limits<std::int32_t>::min()); }
        if (w == "highest") { EXPECT_EQ(version.version, std::numeric_limits<std::int32_t>::max()); }
        // A null and a removed key end in the same unset field.
        if (w == "a null name" || w == "no name") { EXPECT_FALSE(version.name); }
      });
  // Parsed from text, a large number arrives unsigned and a negative one signed.
  auto parsed_high = deserialize<GrantorVersion>(parsed(R"(["i","g",2147483648,null,null,null,null,null,null,null,null,"c"])"));
  // The array has all 12 elements, so the length is right and the third one, version, is what gets
  // refused. The message must be the same as for the signed value of the case "one above".
  ASSERT_FALSE(parsed_high);
  EXPECT_EQ(parsed_high.error(), "invalid value: integer `2147483648`, expected i32");
}

TEST(TrusteeRecord, AllForms) {
  // compensation is text here, not a number, so it takes part in the own-key check like the
  // others.
  const FormCase<Trustee> c{
      .full = {.id = "id", .trust_id = "trust_id", .name = "name", .role = "role", .date_of_birth = "date_of_birth",
               .address = "address", .city = "city", .state = "state", .zip = "zip", .email = "email",
               .phone = "phone", .powers = "powers", .compensation = "compensation",
               .successor_for = "successor_for", .created_at = "created_at", .updated_at = "updated_at"},
      .full_text =
          R"({"id":"id","trust_id":"trust_id","name":"name","role":"role","date_of_birth":"date_of_birth","address":"address","city":"city","state":"state","zip":"zip","email":"email","phone":"phone","powers":"powers","compensation":"compensation","successor_for":"successor_for","created_at":"created_at","updated_at":"updated_at"})",
      .minimal = {.id = "id", .trust_id = "trust_id", .name = "name"},
      .minimal_text =
          R"({"id":"id","trust_id":"trust_id","name":"name","role":null,"date_of_birth":null,"address":null,"city":null,"state":null,"zip":null,"email":null,"phone":null,"powers":null,"compensation":null,"successor_for":null,"created_at":null,"updated_at":null})",
      .columns = "id, trust_id, name, role, date_of_birth, address, city, state, zip, email, phone, powers, "
                 "compensation, successor_for, created_at, updated_at",
      .required = {"id", "trust_id", "name"},
  };
  expect_text_form(c);
  expect_value_form(c);
  expect_reads_back(c);
  // role is fourth in declared order and eleventh here, so a value form that kept the declared
  // order would fail.
  EXPECT_EQ(keys_of(to_value(c.full)),
            (std::vector<std::string>{"address", "city", "compensation", "created_at", "date_of_birth", "email", "id",
                                      "name", "phone", "powers", "role", "state", "successor_for", "trust_id",
                                      "updated_at", "zip"}));
  // role is free text: no list of allowed values is applied and the letters keep their case.
  // powers stays one string with its comma and space, and is not split into a list.
  expect_member_cases<Trustee>(c.full, {
                                           {"no role", {{"-role", nullptr}}, ""},
                                           {"a role in other letters", {{"role", "Co-Trustee"}}, ""},
                                           {"powers with a comma", {{"powers", "tax_matters, invest_assets"}}, ""},
                                       },
                               [](const Trustee& trustee, const char* what) {
                                 const std::string w = what;
                                 if (w == "no role") { EXPECT_FALSE(trustee.role); }
                                 if (w == "a role in other letters") { EXPECT_EQ(trustee.role, "Co-Trustee"); }
                                 if (w == "powers with a comma") { EXPECT_EQ(trustee.powers, "tax_matters, invest_assets"); }
                               });
}

TEST(BeneficiaryRecord, AllForms) {
  // percentage is floating point, so 50 is written as 50.0. is_primary is set to false to show
  // that false is written as such, while the minimal record has null for it.
  const FormCase<Beneficiary> c{
      .full = {.id = "id", .trust_id = "trust_id", .name = "name", .relationship = "relationship",
               .date_of_birth = "date_of_birth", .address = "address", .city = "city", .state = "state",
               .zip = "zip", .email = "email", .phone = "phone", .percentage = 50, .is_primary = false,
               .conditions = "conditions", .created_at = "created_at", .updated_at = "updated_at"},
      .full_text =
          R"({"id":"id","trust_id":"trust_id","name":"name","relationship":"relationship","date_of_birth":"date_of_birth","address":"address","city":"city","state":"state","zip":"zip","email":"email","phone":"phone","percentage":50.0,"is_primary":false,"conditions":"conditions","created_at":"created_at","updated_at":"updated_at"})",
      .minimal = {.id = "id", .trust_id = "trust_id", .name = "name"},
      .minimal_text =
          R"({"id":"id","trust_id":"trust_id","name":"name","relationship":null,"date_of_birth":null,"address":null,"city":null,"state":null,"zip":null,"email":null,"phone":null,"percentage":null,"is_primary":null,"conditions":null,"created_at":null,"updated_at":null})",
      .columns = "id, trust_id, name, relationship, date_of_birth, address, city, state, zip, email, phone, "
                 "percentage, is_primary, conditions, created_at, updated_at",
      .required = {"id", "trust_id", "name"},
  };
  expect_text_form(c);
  expect_value_form(c);
  expect_reads_back(c);
  Beneficiary share = c.minimal;
  // 33.34 has no exact binary form; the writer must still give these four digits and not a long
  // tail of decimals.
  share.percentage = 33.34;
  share.is_primary = true;
  EXPECT_NE(to_json_text(share).find(R"("percentage":33.34,"is_primary":true,)"), std::string::npos);

  // The flag takes a boolean or null and nothing that merely looks like one: neither 1 nor the
  // text "true" is converted, although the database columns hold flags as numbers.
  expect_member_cases<Beneficiary>(
      c.full,
      {
          {"a number for the flag", {{"is_primary", 1}}, "invalid type: integer `1`, expected a boolean"},
          {"text for the flag", {{"is_primary", "true"}}, "invalid type: string \"true\", expected a boolean"},
          {"a null flag", {{"is_primary", nullptr}}, ""},
          {"changed contact fields", {{"email", "a@b.example"}, {"phone", "555"}}, ""},
      },
      [&](const Beneficiary& beneficiary, const char* what) {
        const std::string w = what;
        if (w == "a null flag") { EXPECT_FALSE(beneficiary.is_primary); }
        if (w == "changed contact fields") {
          // The whole record is compared with a changed copy of full, so a change to email or
          // phone that spilled into another field would show.
          Beneficiary expected = c.full;
          expected.email = "a@b.example";
          expected.phone = "555";
          EXPECT_EQ(beneficiary, expected);
        }
      });
}

TEST(RepresentativeRecord, AllForms) {
  // phone and email come before the address fields here, and after them in a grantor. Rows are
  // read with the column list, so its order has to follow this record's own field order and cannot
  // be taken from a similar one.
  const FormCase<Representative> c{
      .full = {.id = "id", .trust_id = "trust_id", .name = "name", .role = "role", .phone = "phone", .email = "email",
               .address = "address", .city = "city", .state = "state", .zip = "zip", .authority = "authority",
               .created_at = "created_at", .updated_at = "updated_at"},
      .full_text =
          R"({"id":"id","trust_id":"trust_id","name":"name","role":"role","phone":"phone","email":"email","address":"address","city":"city","state":"state","zip":"zip","authority":"authority","created_at":"created_at","updated_at":"updated_at"})",
      .minimal = {.id = "id", .trust_id = "trust_id", .name = "name"},
      .minimal_text =
          R"({"id":"id","trust_id":"trust_id","name":"name","role":null,"phone":null,"email":null,"address":null,"city":null,"state":null,"zip":null,"authority":null,"created_at":null,"updated_at":null})",
      .columns = "id, trust_id, name, role, phone, email, address, city, state, zip, authority, created_at, updated_at",
      .required = {"id", "trust_id", "name"},
  };
  expect_text_form(c);
  expect_value_form(c);
  expect_reads_back(c);
  EXPECT_EQ(keys_of(to_value(c.full)),
            (std::vector<std::string>{"address", "authority", "city", "created_at", "email", "id", "name", "phone",
                                      "role", "state", "trust_id", "updated_at", "zip"}));
  // Both inputs fail, but with different messages: a null is a value of the wrong type, while a
  // removed key is a missing field. For an optional field the two would be the same.
  expect_member_cases<Representative>(c.full, {
                                                  {"a null name", {{"name", nullptr}},
                                                   "invalid type: null, expected a string"},
                                                  {"no name", {{"-name", nullptr}}, "missing field `name`"},
                                              });
}

TEST(TrustProtectorRecord, AllForms) {
  // With name optional, only id and trust_id are required, so the missing-field loop runs twice
  // and the minimal record has no name.
  const FormCase<TrustProtector> c{
      .full = {.id = "id", .trust_id = "trust_id", .name = "name", .role = "role", .phone = "phone", .email = "email",
               .address = "address", .city = "city", .state = "state", .zip = "zip", .contact = "contact",
               .powers = "powers", .conditions = "conditions", .created_at = "created_at", .updated_at = "updated_at"},
      .full_text =
          R"({"id":"id","trust_id":"trust_id","name":"name","role":"role","phone":"phone","email":"email","address":"address","city":"city","state":"state","zip":"zip","contact":"contact","powers":"powers","conditions":"conditions","created_at":"created_at","updated_at":"updated_at"})",
      .minimal = {.id = "id", .trust_id = "trust_id"},
      .minimal_text =
          R"({"id":"id","trust_id":"trust_id","name":null,"role":null,"phone":null,"email":null,"address":null,"city":null,"state":null,"zip":null,"contact":null,"powers":null,"conditions":null,"created_at":null,"updated_at":null})",
      .columns = "id, trust_id, name, role, phone, email, address, city, state, zip, contact, powers, conditions, "
                 "created_at, updated_at",
      .required = {"id", "trust_id"},
  };
  expect_text_form(c);
  expect_value_form(c);
  expect_reads_back(c);
  EXPECT_EQ(keys_of(to_value(c.full)),
            (std::vector<std::string>{"address", "city", "conditions", "contact", "created_at", "email", "id", "name",
                                      "phone", "powers", "role", "state", "trust_id", "updated_at", "zip"}));
  // The opposite of the representative above: for this record both a missing and a null name read,
  // and give an unset name.
  expect_member_cases<TrustProtector>(c.full, {
                                                  {"no name", {{"-name", nullptr}}, ""},
                                                  {"a null name", {{"name", nullptr}}, ""},
                                              },
                                      [](const TrustProtector& protector, const char*) { EXPECT_FALSE(protector.name); });
  // The array form has no keys to leave out, so all 15 positions are filled and the 13 optional
  // ones are null. Dropping the trailing nulls would be a length error.
  auto unnamed = deserialize<TrustProtector>(parsed(R"(["p","t",null,null,null,null,null,null,null,null,null,null,null,null,null])"));
  ASSERT_TRUE(unnamed) << unnamed.error();
  EXPECT_FALSE(unnamed->name);
}

// A record declared the way any area declares one, with the unsigned kinds that only the lock
// records use.
struct LockCounters {
  // Plain members start with a definite value, so a default record is already complete and writes
  // false and 0.
  bool success = false;
  std::uint32_t failed_attempts = 0;
  // Optional, so "no lockout" is written as null and stays distinct from a lockout of 0 seconds.
  std::optional<std::uint64_t> lockout_seconds;

  static constexpr std::string_view record_name = "LockCounters";
  // The order of this tuple is the order of the keys in the text. Each entry pairs a key with a
  // member pointer, so a key can be given that differs from the member's name.
  static constexpr auto fields() {
    using R = LockCounters;
    return std::tuple{field("success", &R::success), field("failed_attempts", &R::failed_attempts),
                      field("lockout_seconds", &R::lockout_seconds)};
  }
};

// Declared outside namespace records itself, so the dispatcher finds the text form through this.
using records::append_json;

TEST(FieldTable, DeclaresANewTextOnlyRecord) {
  // Setting one member leaves the others at their defaults, and all three keys are still written.
  EXPECT_EQ(to_json_text(LockCounters{.success = true}), R"({"success":true,"failed_attempts":0,"lockout_seconds":null})");
  // These are the largest values of the two unsigned types. They must be written as unsigned
  // integers: as signed they would come out as -1, and through a double the second would be
  // rounded to 18446744073709551616.
  EXPECT_EQ(dispatch::encode(Result<LockCounters>(LockCounters{.failed_attempts = 4294967295u,
                                                               .lockout_seconds = 18446744073709551615ull}))
                .payload,
            R"({"success":false,"failed_attempts":4294967295,"lockout_seconds":18446744073709551615})");
  // Declaring record_name and fields() with these types gives the text form and nothing more; the
  // record has neither a value form nor a reader.
  static_assert(!ValueRecord<LockCounters> && !ReadableRecord<LockCounters>);
}

TEST(ValuePassage, KeepsTheRecordWhenTheChangeDoesNotReadBack) {
  const Beneficiary stored{.id = "b", .trust_id = "t", .name = "Ann", .email = "c2VjcmV0", .phone = "cGhvbmU=",
                           .percentage = 25, .is_primary = true};
  // The record is turned into its value form, passed through the function, and read back into a
  // record. The function gets the object by value and must return it, since changes to its own
  // copy would otherwise be lost.
  const Beneficiary plain = rebuild_through_value(stored, [](json::Value object) {
    object["email"] = "ann@example.org";
    object["phone"] = "555-0100";
    return object;
  });
  // Built from stored, so the number and the flag are also checked after their way through the
  // value form.
  Beneficiary expected = stored;
  expected.email = "ann@example.org";
  expected.phone = "555-0100";
  EXPECT_EQ(plain, expected);

  // The three functions fail in different ways: a number where a text is needed, a required key
  // removed, and a null in place of the object. std::function gives the lambdas, each of its own
  // type, one type to share in the vector.
  for (auto spoil : std::vector<std::function<json::Value(json::Value)>>{
           [](json::Value object) { object["name"] = 5; return object; },
           [](json::Value object) { object.erase("id"); return object; },
           [](json::Value) { return json::Value(nullptr); },
       }) {
    // No error comes out: the caller gets the stored record back whole, with nothing of the failed
    // change in it. Code that needs to know whether the change took effect has to compare the
    // result.
    EXPECT_EQ(rebuild_through_value(stored, spoil), stored);
  }
}

}  // namespace
}  // namespace keldravine::records
