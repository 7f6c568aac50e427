/*
 * Drives the entity commands by name through the shared command fixture, from create_entity to
 * get_entities, and compares their answers with what SQL then finds in the tables. The kinds
 * differ in their list, their columns and the fields that an update clears or keeps, so several
 * tests run from tables of cases. A typical case creates a trust, adds an entity, changes it and
 * lists it again. Refused writes are checked by their exact text, and in several tests by an
 * unchanged number of audit entries. The test that holds a key looks at both sides: ciphertext in
 * the row and plain text in the listing.
 */
#include <string>
#include <vector>

#include "encryption/encryption.hpp"
#include "support/command_fixture.hpp"

namespace keldravine::testing {
namespace {

using Entities = CommandFixture;

json::Value parse(std::string_view text) {
  auto parsed = json::parse(text);
  // A failed parse is reported and then answered with a null value, so the caller goes on and the
  // output shows which text was at fault.
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : json::Value();
}

// Every member of `expected` is found with that value in `record`.
void expect_members(const json::Value& record, const json::Value& expected) {
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    // Checking for the key first keeps a member that is missing apart from one that is null, and
    // several expected records ask for null. The ASSERT leaves just this helper, so the calling
    // test continues. Members of the record that `expected` does not name are ignored.
    ASSERT_TRUE(record.contains(it.key())) << it.key();
    EXPECT_EQ(record[it.key()], it.value()) << it.key();
  }
}

// One kind's whole life as JSON text, parsed when the test runs. `kind` is the name the commands
// take and also the audit entity_type; `list` is the key under which get_entities returns the
// records.
struct KindCase {
  std::string kind;
  std::string list;
  // Assets and documents take their type as "type" here, but the record calls it asset_type or
  // doc_type, and an update has to use the record's name.
  std::string created;   // data sent at creation
  std::string listed;    // members of the listed record afterwards
  std::string update;    // data sent with the update
  // Besides the new values this names fields that the update left out, to pin down which of them
  // are kept and which become null.
  std::string updated;   // members afterwards
};

// What an update does with a field it does not send depends on the kind. Omitted contact data is
// cleared, such as the phone of a trustee, grantor or representative. An asset keeps its location
// and notes, a beneficiary its birth date, is_primary and conditions. A trust protector loses even
// its name, while a meeting minute keeps its name and loses its votes and notes. Whole numbers
// sent as an amount or a percentage are expected back as floating point.
const KindCase kKinds[] = {
    {"asset", "assets",
     R"({"type":"real_estate","description":"Home","value":25000000,"account_number":"ACC-1","institution":"Bank",
         "location":"Vault","allocated_to":"All","notes":"n","address":"1 Main St","city":"Springfield",
         "state":"IL","zip":"62701"})",
     R"({"name":"Created","asset_type":"real_estate","description":"Home","value":25000000.0,"account_number":"ACC-1",
         "institution":"Bank","location":"Vault","allocated_to":"All","notes":"n","address":"1 Main St",
         "city":"Springfield","state":"IL","zip":"62701"})",
     R"({"name":"Car","asset_type":"vehicle","value":100,"institution":"B2","account_number":"A2","description":"d2",
         "address":"2 Elm","city":"c","state":"s","zip":"z","allocated_to":"x"})",
     R"({"name":"Car","asset_type":"vehicle","value":100.0,"institution":"B2","account_number":"A2",
         "description":"d2","address":"2 Elm","allocated_to":"x","location":"Vault","notes":"n"})"},
    {"beneficiary", "beneficiaries",
     R"({"relationship":"child","date_of_birth":"2001-02-03","address":"a","city":"c","state":"s","zip":"z",
         "email":"e@x.org","phone":"555","percentage":50,"is_primary":true,"conditions":"at 25"})",
     R"({"name":"Created","relationship":"child","date_of_birth":"2001-02-03","email":"e@x.org","percentage":50.0,
         "is_primary":true,"conditions":"at 25"})",
     R"({"name":"Niece","email":"n@x.org","phone":"556","relationship":"niece","percentage":25.5})",
     R"({"name":"Niece","email":"n@x.org","phone":"556","relationship":"niece","percentage":25.5,"address":null,
         "date_of_birth":"2001-02-03","is_primary":true,"conditions":"at 25"})"},
    {"trustee", "trustees",
     R"({"role":"primary","date_of_birth":"1970-01-01","address":"a","city":"c","state":"s","zip":"z",
         "email":"t@x.org","phone":"1","powers":"sell,invest","compensation":"none","successor_for":"x"})",
     R"({"name":"Created","role":"primary","powers":"sell,invest","compensation":"none","successor_for":"x",
         "email":"t@x.org"})",
     R"({"name":"Sam","email":"s@x.org","role":"successor"})",
     R"({"name":"Sam","email":"s@x.org","role":"successor","phone":null,"date_of_birth":"1970-01-01",
         "powers":"sell,invest","compensation":"none","successor_for":"x"})"},
    {"grantor", "grantors",
     R"({"address":"a","city":"c","state":"s","zip":"z","email":"g@x.org","phone":"2","conditions":"none"})",
     R"({"name":"Created","address":"a","email":"g@x.org","phone":"2","conditions":"none"})",
     R"({"name":"Pat","email":"p@x.org","address":"b"})",
     R"({"name":"Pat","email":"p@x.org","address":"b","phone":null,"conditions":"none"})"},
    {"representative", "representatives",
     R"({"role":"attorney","phone":"3","email":"r@x.org","address":"a","city":"c","state":"s","zip":"z",
         "authority":"limited"})",
     R"({"name":"Created","role":"attorney","authority":"limited","email":"r@x.org"})",
     R"({"name":"Lee","email":"l@x.org","authority":"full"})",
     R"({"name":"Lee","email":"l@x.org","authority":"full","phone":null,"role":"attorney"})"},
    {"trust_protector", "trust_protectors",
     R"({"role":"protector","phone":"4","email":"k@x.org","address":"a","city":"c","state":"s","zip":"z",
         "contact":"by mail","powers":"remove trustee","conditions":"c"})",
     R"({"name":"Created","role":"protector","contact":"by mail","powers":"remove trustee","conditions":"c"})",
     R"({"email":"k2@x.org","powers":"none"})",
     R"({"name":null,"email":"k2@x.org","powers":"none","role":null,"contact":null,"conditions":null})"},
    {"document", "documents", R"({"type":"deed","file_path":"/docs/deed.pdf","is_notarized":true})",
     R"({"name":"Created","doc_type":"deed","file_path":"/docs/deed.pdf","is_notarized":true})",
     R"({"name":"Deed","doc_type":"will","is_notarized":false})",
     R"({"name":"Deed","doc_type":"will","file_path":null,"is_notarized":false})"},
    {"meeting_minute", "meeting_minutes",
     R"({"meeting_date":"2026-04-01","meeting_time":"10:00","meeting_type":"annual","location":"Office",
         "attendees":"All","agenda":"a","discussion":"d","decisions":"x","votes_for":3,"votes_against":1,
         "votes_abstain":0,"action_items":"i","next_meeting_date":"2027-04-01","conducted_by":"Sam","notes":"n"})",
     R"({"name":"Created","meeting_date":"2026-04-01","votes_for":3,"votes_against":1,"votes_abstain":0,
         "conducted_by":"Sam"})",
     R"({"meeting_date":"2026-05-01","votes_for":4})",
     R"({"name":"Created","meeting_date":"2026-05-01","votes_for":4,"votes_against":null,"notes":null})"},
};

TEST_F(Entities, EachKindIsCreatedListedUpdatedAndDeleted) {
  // The checks below need time to move between commands: they expect a new updated_at after each
  // change and sort the audit entries by timestamp. With a standing clock both would fail or
  // become a matter of chance.
  step_clock();
  for (const auto& c : kKinds) {
    SCOPED_TRACE(c.kind);
    // A new trust for each kind, so the list holds one record and the audit query finds the
    // entries of this round alone.
    const auto trust = create_trust();
    // Reads the trust's own updated_at. Creating, updating and deleting an entity must each move
    // it, which is why `before` is taken anew ahead of each step.
    const auto touched = [&] { return ok("get_trust", {{"id", trust}})["updated_at"].get<std::string>(); };

    auto before = touched();
    const auto id = create_entity(c.kind, trust, "Created", parse(c.created));
    ASSERT_FALSE(id.empty());
    EXPECT_NE(touched(), before);
    auto list = ok("get_entities", {{"trustId", trust}})[c.list];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], id);
    EXPECT_EQ(list[0]["trust_id"], trust);
    // Both columns get the same moment at creation. The update below must move updated_at and
    // leave the two unequal.
    EXPECT_EQ(list[0]["created_at"], list[0]["updated_at"]);
    expect_members(list[0], parse(c.listed));

    before = touched();
    // An update answers with the id of the entity, a delete with null.
    EXPECT_EQ(ok("update_entity", {{"entityType", c.kind}, {"id", id}, {"trustId", trust}, {"data", parse(c.update)}}),
              id);
    EXPECT_NE(touched(), before);
    list = ok("get_entities", {{"trustId", trust}})[c.list];
    ASSERT_EQ(list.size(), 1u);
    expect_members(list[0], parse(c.updated));
    EXPECT_NE(list[0]["updated_at"], list[0]["created_at"]);

    before = touched();
    EXPECT_TRUE(ok("delete_entity", {{"entityType", c.kind}, {"id", id}, {"trustId", trust}}).is_null());
    EXPECT_NE(touched(), before);
    EXPECT_EQ(ok("get_entities", {{"trustId", trust}})[c.list], json::Value::array());

    // The filter on entity_type leaves out entries about the trust itself. The create entry names
    // the entity by its name, the other two by its id.
    EXPECT_EQ(rows("SELECT action, entity_type, entity_id, details FROM audit_logs WHERE trust_id = ?1 AND "
                   "entity_type = '" + c.kind + "' ORDER BY timestamp", trust),
              json::Value::array({{{"action", "create"}, {"entity_type", c.kind}, {"entity_id", id},
                                   {"details", "Created " + c.kind + ": Created"}},
                                  {{"action", "update"}, {"entity_type", c.kind}, {"entity_id", id},
                                   {"details", "Updated " + c.kind + ": " + id}},
                                  {{"action", "delete"}, {"entity_type", c.kind}, {"entity_id", id},
                                   {"details", "Deleted " + c.kind + ": " + id}}}));
  }
}

TEST_F(Entities, ListingAnswersTheTrustAndEightListsInOrder) {
  const auto trust = create_trust();
  // Uses the raw reply, because the order of the members is checked in the payload text, where it
  // cannot be lost by parsing.
  auto reply = call("get_entities", {{"trustId", trust}});
  ASSERT_TRUE(reply.ok) << reply.payload;
  const std::vector<std::string> keys = {"\"trust\":{",       "\"beneficiaries\":[]",   "\"trustees\":[]",
                                         "\"grantors\":[]",   "\"representatives\":[]", "\"trust_protectors\":[]",
                                         "\"assets\":[]",     "\"documents\":[]",       "\"meeting_minutes\":[]"};
  size_t at = 0;
  for (const auto& key : keys) {
    // Each search starts at the previous match, so a key that came too early is not found. The
    // "[]" in the keys also shows that an empty list is sent as such and not left out.
    const auto found = reply.payload.find(key, at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found;
  }
  const auto first = create_entity("beneficiary", trust, "First", json::Value::object());
  const auto second = create_entity("beneficiary", trust, "Second", json::Value::object());
  auto listed = ok("get_entities", {{"trustId", trust}})["beneficiaries"];
  ASSERT_EQ(listed.size(), 2u);
  // Entities of one kind are listed in the order of their creation.
  EXPECT_EQ(listed[0]["id"], first);
  EXPECT_EQ(listed[1]["id"], second);
  EXPECT_EQ(error("get_entities", {{"trustId", "no-such-trust"}}), "Query returned no rows");
}

// A value of the wrong JSON type is stored as NULL and not converted, so the text "1500" does not
// become a number and the number 1 does not become true. A whole number is fine for an amount and
// is stored as 1500.0. The boundary values 2147483647 and -2147483648 still fit a count.
TEST_F(Entities, ValuesConvertByTheColumnsKindNeverByParsing) {
  struct Case {
    std::string kind;
    json::Value data;
    std::string table;
    std::string column;
    json::Value stored;
  };
  const json::Value asset = {{"type", "cash"}};
  // Takes `base` by value and returns the changed copy, so the shared `asset` keeps just its type.
  // That type is needed in each asset case, as the column refuses NULL.
  auto with = [](json::Value base, const std::string& key, json::Value value) {
    base[key] = std::move(value);
    return base;
  };
  const Case cases[] = {
      {"asset", with(asset, "value", "1500"), "assets", "value", nullptr},
      {"asset", with(asset, "value", 1500), "assets", "value", 1500.0},
      {"asset", with(asset, "value", 12.5), "assets", "value", 12.5},
      {"asset", with(asset, "value", -7), "assets", "value", -7.0},
      {"asset", with(asset, "institution", 5), "assets", "institution", nullptr},
      {"beneficiary", {{"is_primary", "true"}}, "beneficiaries", "is_primary", nullptr},
      {"beneficiary", {{"is_primary", true}}, "beneficiaries", "is_primary", 1},
      {"beneficiary", {{"is_primary", 1}}, "beneficiaries", "is_primary", nullptr},
      {"beneficiary", {{"percentage", "50"}}, "beneficiaries", "percentage", nullptr},
      {"document", {{"type", "deed"}, {"is_notarized", false}}, "documents", "is_notarized", 0},
      {"meeting_minute", {{"votes_for", 3}}, "meeting_minutes", "votes_for", 3},
      {"meeting_minute", {{"votes_for", -2}}, "meeting_minutes", "votes_for", -2},
      {"meeting_minute", {{"votes_for", "4"}}, "meeting_minutes", "votes_for", nullptr},
      {"meeting_minute", {{"votes_for", 2147483647}}, "meeting_minutes", "votes_for", 2147483647},
      {"meeting_minute", {{"votes_for", -2147483648LL}}, "meeting_minutes", "votes_for", -2147483648LL},
      {"meeting_minute", {{"votes_for", nullptr}}, "meeting_minutes", "votes_for", nullptr},
      {"meeting_minute", {{"votes_against", true}}, "meeting_minutes", "votes_against", nullptr},
  };
  const auto trust = create_trust();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.data.dump());
    const auto id = create_entity(c.kind, trust, "E", c.data);
    // Table and column names cannot be bound as parameters, so they are joined into the SQL from
    // the fixed cases. The id is bound. Under the alias v one lookup serves every column.
    EXPECT_EQ(row("SELECT " + c.column + " AS v FROM " + c.table + " WHERE id = ?1", id)["v"], c.stored);
  }
}

// A count the record cannot read back is refused with the record reader's own text, by a create
// and by an update alike, and nothing is written: stored as NULL it would read back as no votes.
TEST_F(Entities, CountsARecordCannotHoldAreRefused) {
  const auto trust = create_trust();
  const auto meeting = create_entity("meeting_minute", trust, "Annual", {{"votes_for", 3}, {"votes_against", 1}});
  // Counted after the valid meeting is in place, so its own entries are included and a refusal has
  // to leave the number as it is.
  const auto audits = count("SELECT COUNT(*) FROM audit_logs");
  // The first refused values lie one outside the range that the conversion test accepts:
  // 2147483648 and -2147483649. 9223372036854775808 is one more than a signed 64-bit integer
  // holds, and the message has to show it unwrapped. A fraction gets a different text, as its type
  // is wrong and not its size.
  const struct {
    std::string key;
    json::Value value;
    std::string text;
  } cases[] = {
      {"votes_for", 3000000000LL, "invalid value: integer `3000000000`, expected i32"},
      {"votes_for", 2147483648LL, "invalid value: integer `2147483648`, expected i32"},
      {"votes_against", -2147483649LL, "invalid value: integer `-2147483649`, expected i32"},
      {"votes_abstain", 9223372036854775808ULL, "invalid value: integer `9223372036854775808`, expected i32"},
      {"votes_for", 2.5, "invalid type: floating point `2.5`, expected i32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + c.value.dump());
    // The date is valid and present, since an update without one would be refused by the database
    // for that reason instead.
    const json::Value data = {{"meeting_date", "2026-03-01T00:00:00.000Z"}, {c.key, c.value}};
    EXPECT_EQ(error("create_entity", {{"entityType", "meeting_minute"}, {"trustId", trust}, {"name", "Big"}, {"data", data}}),
              c.text);
    EXPECT_EQ(error("update_entity", {{"entityType", "meeting_minute"}, {"id", meeting}, {"trustId", trust}, {"data", data}}),
              c.text);
  }
  // Five cases with two commands each make ten refusals, and the one meeting from the start is
  // still the only row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM meeting_minutes"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), audits);
  const auto listed = ok("get_entities", {{"trustId", trust}})["meeting_minutes"];
  ASSERT_EQ(listed.size(), 1u);
  // The refused updates carried a date and a count together. The votes 3 and 1 show that no part
  // of them was applied to the record.
  expect_members(listed[0], {{"name", "Annual"}, {"votes_for", 3}, {"votes_against", 1}});
}

TEST_F(Entities, UnknownKindsAreRefusedBeforeAnythingIsWritten) {
  const auto trust = create_trust();
  const auto audits = count("SELECT COUNT(*) FROM audit_logs");
  // Kinds match exactly: a capital letter, the plural used for the list, an empty name and a
  // trailing space are each refused, and the message repeats the name as it was sent.
  for (const std::string kind : {"Asset", "assets", "", "grantor "}) {
    const auto text = "Unknown entity type: " + kind;
    EXPECT_EQ(error("create_entity", {{"entityType", kind}, {"trustId", trust}, {"name", "n"}, {"data", {}}}), text);
    EXPECT_EQ(error("update_entity", {{"entityType", kind}, {"id", "x"}, {"trustId", trust}, {"data", {}}}), text);
    EXPECT_EQ(error("delete_entity", {{"entityType", kind}, {"id", "x"}, {"trustId", trust}}), text);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), audits);
}

// Required columns and links to a trust are enforced by the database itself, so its constraint
// messages are what the caller gets. A refused command must also leave no audit entry behind.
TEST_F(Entities, TheDatabaseRefusesMissingRequiredColumnsAndUnknownTrusts) {
  const auto trust = create_trust();
  const auto audits = count("SELECT COUNT(*) FROM audit_logs");
  EXPECT_EQ(error("create_entity", {{"entityType", "asset"}, {"trustId", trust}, {"name", "n"}, {"data", {{"x", 1}}}}),
            "NOT NULL constraint failed: assets.type");
  // A type is sent here, but as a number. It is stored as NULL like other values of the wrong
  // type, so the same constraint stops it.
  EXPECT_EQ(error("create_entity", {{"entityType", "document"}, {"trustId", trust}, {"name", "n"},
                                    {"data", {{"type", 3}}}}),
            "NOT NULL constraint failed: documents.type");
  EXPECT_EQ(error("create_entity", {{"entityType", "grantor"}, {"trustId", "no-such-trust"}, {"name", "n"},
                                    {"data", nullptr}}),
            "FOREIGN KEY constraint failed");
  // Compared before the valid entities below are created, because those add entries of their own.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), audits);
  EXPECT_EQ(count("SELECT COUNT(*) FROM grantors"), 0);

  const auto asset = create_entity("asset", trust, "House", {{"type", "real_estate"}});
  // An update does not fall back on the stored type: without asset_type it tries to write NULL,
  // although the row already has a value.
  EXPECT_EQ(error("update_entity", {{"entityType", "asset"}, {"id", asset}, {"trustId", trust},
                                    {"data", {{"name", "House"}}}}),
            "NOT NULL constraint failed: assets.type");
  const auto document = create_entity("document", trust, "Deed", {{"type", "deed"}});
  // "type" is the name used at creation. An update reads doc_type, so this data counts as having
  // no type.
  EXPECT_EQ(error("update_entity", {{"entityType", "document"}, {"id", document}, {"trustId", trust},
                                    {"data", {{"name", "Deed"}, {"type", "deed"}}}}),
            "NOT NULL constraint failed: documents.type");
  const auto representative = create_entity("representative", trust, "Lee", json::Value::object());
  EXPECT_EQ(error("update_entity", {{"entityType", "representative"}, {"id", representative}, {"trustId", trust},
                                    {"data", {{"email", "l@x.org"}}}}),
            "NOT NULL constraint failed: representatives.name");
}

// The three ways to treat one field in an update: leaving it out keeps the stored value, sending a
// value replaces it and sending null clears it. The order of the steps matters, since the first
// needs the initial value still in place and the last needs something left to clear.
TEST_F(Entities, EditFormsFieldsAreKeptUnlessSent) {
  struct Case {
    std::string kind;
    std::string field;
    json::Value initial;
    json::Value changed;
  };
  const Case cases[] = {
      {"trustee", "date_of_birth", "1970-01-01", "1971-02-02"},
      {"trustee", "powers", "sell", "sell,invest"},
      {"trustee", "compensation", "none", "hourly"},
      {"trustee", "successor_for", "t-1", "t-2"},
      {"beneficiary", "date_of_birth", "2001-01-01", "2002-02-02"},
      {"beneficiary", "is_primary", true, false},
      {"beneficiary", "conditions", "at 25", "at 30"},
      {"grantor", "conditions", "none", "some"},
      {"representative", "role", "attorney", "guardian"},
  };
  const auto trust = create_trust();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + "." + c.field);
    const auto id = create_entity(c.kind, trust, "E", {{c.field, c.initial}});
    auto listed = [&] {
      // Held in a variable so that it outlives the loop, which walks through its members.
      auto response = ok("get_entities", {{"trustId", trust}});
      for (const auto& [key, list] : response.items()) {
        // Skips the trust, which is an object among the lists. Looking through each list for the
        // id spares the cases from having to name the list of their kind.
        if (!list.is_array()) continue;
        for (const auto& record : list) {
          if (record["id"] == id) return record[c.field];
        }
      }
      // Text that none of the cases expects and that is not null, so a record that has disappeared
      // fails each of the three checks, the one for null included.
      return json::Value("not listed");
    };
    auto update = [&](json::Value data) {
      // The name goes along in each round, because leaving it out could fail or clear the name for
      // reasons that have nothing to do with the field under test.
      data["name"] = "E";
      ok("update_entity", {{"entityType", c.kind}, {"id", id}, {"trustId", trust}, {"data", data}});
    };
    update(json::Value::object());
    EXPECT_EQ(listed(), c.initial);
    update({{c.field, c.changed}});
    EXPECT_EQ(listed(), c.changed);
    update({{c.field, nullptr}});
    EXPECT_TRUE(listed().is_null());
  }
}

TEST_F(Entities, MeetingMinutesDefaultTheirDateAndKeepTheirName) {
  const auto trust = create_trust();
  const auto id = create_entity("meeting_minute", trust, "Annual", json::Value::object());
  auto stored = row("SELECT name, meeting_date, created_at FROM meeting_minutes WHERE id = ?1", id);
  // Without a date in the data, a new meeting takes its creation time as the meeting date.
  EXPECT_EQ(stored["meeting_date"], stored["created_at"]);

  auto update = [&](json::Value data) {
    // Added to each call, because the default applies at creation alone. The last check in this
    // test sends no date and is refused.
    data["meeting_date"] = "2026-06-01";
    ok("update_entity", {{"entityType", "meeting_minute"}, {"id", id}, {"trustId", trust}, {"data", data}});
    return row("SELECT name FROM meeting_minutes WHERE id = ?1", id)["name"];
  };
  // An empty name, a missing one and one of the wrong type each leave the stored name alone. The
  // checks share one row, so they also show that an earlier call did not damage it.
  EXPECT_EQ(update({{"name", ""}}), "Annual");
  EXPECT_EQ(update(json::Value::object()), "Annual");
  EXPECT_EQ(update({{"name", 7}}), "Annual");
  EXPECT_EQ(update({{"name", "Special"}}), "Special");
  EXPECT_EQ(error("update_entity", {{"entityType", "meeting_minute"}, {"id", id}, {"trustId", trust},
                                    {"data", {{"name", "x"}}}}),
            "NOT NULL constraint failed: meeting_minutes.meeting_date");
}

// An id without a row is not an error: update and delete succeed with nothing to change. The entry
// count is 2, one for each command, and both belong to the trust named in the call.
TEST_F(Entities, ChangesToUnknownIdsStillAuditTheNamedTrust) {
  const auto trust = create_trust();
  EXPECT_EQ(ok("update_entity", {{"entityType", "trustee"}, {"id", "ghost"}, {"trustId", trust},
                                 {"data", {{"name", "G"}}}}),
            "ghost");
  EXPECT_TRUE(ok("delete_entity", {{"entityType", "trustee"}, {"id", "ghost"}, {"trustId", trust}}).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE entity_id = 'ghost' AND trust_id = ?1", trust), 2);
  // With a trust id that names no trust the audit entry is refused quietly and the command succeeds.
  EXPECT_TRUE(ok("delete_entity", {{"entityType", "trustee"}, {"id", "ghost"}, {"trustId", "nowhere"}}).is_null());
}

TEST_F(Entities, DeletingRemovesTheRowsThatNameTheEntity) {
  const auto trust = create_trust();
  const auto house = create_entity("asset", trust, "House", {{"type", "real_estate"}});
  const auto car = create_entity("asset", trust, "Car", {{"type", "vehicle"}});
  const auto child = create_entity("beneficiary", trust, "Child", json::Value::object());
  const auto other = create_entity("beneficiary", trust, "Other", json::Value::object());
  // The two calls make three link rows: house to child, house to other and car to child.
  ok("set_asset_beneficiaries", {{"assetId", house}, {"beneficiaryIds", {child, other}}});
  ok("set_asset_beneficiaries", {{"assetId", car}, {"beneficiaryIds", {child}}});

  EXPECT_TRUE(ok("delete_entity", {{"entityType", "beneficiary"}, {"id", child}, {"trustId", trust}}).is_null());
  // Two of the three links name the child, one for each asset. Both go, and the house keeps the
  // other beneficiary.
  EXPECT_EQ(count("SELECT COUNT(*) FROM asset_beneficiaries WHERE beneficiary_id = ?1", child), 0);
  EXPECT_EQ(ok("get_asset_beneficiaries", {{"assetId", house}}), json::Value::array({other}));

  EXPECT_TRUE(ok("delete_entity", {{"entityType", "asset"}, {"id", house}, {"trustId", trust}}).is_null());
  // The last link belonged to the house, so deleting that asset empties the table. The car lost
  // its link when the child was deleted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM asset_beneficiaries"), 0);

  const auto grantor = create_entity("grantor", trust, "Pat", json::Value::object());
  ok("create_grantor_version", {{"grantorId", grantor}});
  // Two rows are expected after a single create_grantor_version, so more than one version has to
  // go when the grantor is deleted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM grantor_versions WHERE grantor_id = ?1", grantor), 2);
  EXPECT_TRUE(ok("delete_entity", {{"entityType", "grantor"}, {"id", grantor}, {"trustId", trust}}).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM grantor_versions"), 0);
}

TEST_F(Entities, PersonalFieldsAreStoredEncryptedWhileAKeyIsHeld) {
  const auto trust = create_trust();
  // Created before a key is held, so the address is stored as typed. The same row is listed later
  // with the key in place, to show that plain and encrypted values can stand side by side in one
  // table.
  const auto plain = create_entity("grantor", trust, "Plain", {{"email", "plain@x.org"}});
  EXPECT_EQ(row("SELECT email FROM grantors WHERE id = ?1", plain)["email"], "plain@x.org");

  hold_key();
  // One encrypted field and one that is not, in the same row: email is sealed, conditions stays
  // readable. For an asset, account_number and zip are sealed but description is not, and the
  // attendees of a meeting stay plain as well.
  const auto grantor = create_entity("grantor", trust, "Pat", {{"email", "pat@x.org"}, {"conditions", "none"}});
  const auto asset = create_entity("asset", trust, "House", {{"type", "real_estate"}, {"account_number", "ACC-9"},
                                                              {"description", "the house"}, {"zip", "62701"}});
  const auto minute = create_entity("meeting_minute", trust, "M", {{"attendees", "Pat, Sam"}});
  auto stored = row("SELECT email, conditions FROM grantors WHERE id = ?1", grantor);
  const auto cipher = stored["email"].get<std::string>();
  EXPECT_NE(cipher, "pat@x.org");
  EXPECT_TRUE(encryption::is_encrypted_data(cipher)) << cipher;
  EXPECT_EQ(stored["conditions"], "none");
  auto stored_asset = row("SELECT account_number, description, zip FROM assets WHERE id = ?1", asset);
  EXPECT_TRUE(encryption::is_encrypted_data(stored_asset["account_number"].get<std::string>()));
  EXPECT_TRUE(encryption::is_encrypted_data(stored_asset["zip"].get<std::string>()));
  EXPECT_EQ(stored_asset["description"], "the house");
  EXPECT_EQ(row("SELECT attendees FROM meeting_minutes WHERE id = ?1", minute)["attendees"], "Pat, Sam");

  auto listing = ok("get_entities", {{"trustId", trust}});
  // Index 0 is the grantor from before the key and index 1 the one created with it, following the
  // order of creation.
  EXPECT_EQ(listing["grantors"][0]["email"], "plain@x.org");
  EXPECT_EQ(listing["grantors"][1]["email"], "pat@x.org");
  EXPECT_EQ(listing["assets"][0]["account_number"], "ACC-9");
  EXPECT_EQ(listing["assets"][0]["zip"], "62701");

  ok("update_entity", {{"entityType", "grantor"}, {"id", grantor}, {"trustId", trust},
                       {"data", {{"name", "Pat"}, {"email", "new@x.org"}}}});
  const auto updated = row("SELECT email FROM grantors WHERE id = ?1", grantor)["email"].get<std::string>();
  // An update has to encrypt too; otherwise a change of address would put plain text into a row
  // that was sealed before.
  EXPECT_TRUE(encryption::is_encrypted_data(updated));
  EXPECT_EQ(ok("get_entities", {{"trustId", trust}})["grantors"][1]["email"], "new@x.org");

  drop_key();
  // Without the key the listing does not fail. It hands out the stored ciphertext as it is, so the
  // value equals the one read from the row.
  EXPECT_EQ(ok("get_entities", {{"trustId", trust}})["grantors"][1]["email"], updated);
}

TEST_F(Entities, ChangesRegenerateTheTermsOnlyWhereTheTrustAsksForIt) {
  const auto automatic = create_trust("Automatic");
  const auto manual = create_trust("Manual");
  // Switched off before the grantor is added, since adding an entity is what triggers the
  // regeneration. The other trust is left as created, which shows that regeneration is on from the
  // start.
  exec("UPDATE trusts SET auto_regenerate = 0 WHERE id = '" + manual + "'");
  for (const auto& trust : {automatic, manual}) {
    create_entity("grantor", trust, "Pat Doe", json::Value::object());
  }
  EXPECT_FALSE(row("SELECT terms FROM trusts WHERE id = ?1", automatic)["terms"].is_null());
  EXPECT_TRUE(row("SELECT terms FROM trusts WHERE id = ?1", manual)["terms"].is_null());
}

// A row that cannot be read is not left out of the listing: the whole command fails, so a caller
// never takes a shortened list for a complete one. A NULL name of a trust protector is readable
// and passes.
TEST_F(Entities, OneUnreadableRowFailsTheWholeListing) {
  const auto trust = create_trust();
  const auto minute = create_entity("meeting_minute", trust, "M", {{"votes_for", 3}});
  create_entity("trust_protector", trust, "", json::Value::object());
  exec("UPDATE trust_protectors SET name = NULL");
  EXPECT_TRUE(ok("get_entities", {{"trustId", trust}})["trust_protectors"][0]["name"].is_null());
  // Written by SQL because the commands refuse a count of this size. It does not fit 32 bits, so
  // the reader fails on it.
  exec("UPDATE meeting_minutes SET votes_for = 3000000000");
  EXPECT_FALSE(call("get_entities", {{"trustId", trust}}).ok);
  // Puts the count right again, so that the next failure can come from the beneficiary alone.
  exec("UPDATE meeting_minutes SET votes_for = 3");
  // SQLite keeps text that does not look like a number even in a numeric column, so 'yes' reaches
  // the reader as text where a flag is expected. The error names the column and its position.
  exec("INSERT INTO beneficiaries (id, trust_id, name, is_primary) VALUES ('b', '" + trust + "', 'B', 'yes')");
  EXPECT_EQ(error("get_entities", {{"trustId", trust}}), "Invalid column type Text at index: 12, name: is_primary");
  (void)minute;
}

}  // namespace
}  // namespace keldravine::testing
