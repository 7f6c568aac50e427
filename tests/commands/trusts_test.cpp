/*
 * Runs the trust commands through the shared fixture and checks both their JSON replies and the
 * rows they leave in the database. The tests create and change trusts by command, then use direct
 * SQL to read what replies do not show, or to put rows into states the tests need, such as NULL
 * flags. Tests that depend on later update times call step_clock before creating any trust. The
 * deletion tests share a helper that fills a trust's tables and a table list for counting rows
 * before and after.
 */
#include <algorithm>
#include <vector>

#include "commands/trusts.hpp"
#include "support/command_fixture.hpp"

namespace keldravine::testing {
namespace {

using Trusts = CommandFixture;

// Keeps the array's order, so the id at index i belongs to the item whose order is i + 1.
std::vector<std::string> clause_ids(const json::Value& config) {
  std::vector<std::string> ids;
  for (const auto& item : config) ids.push_back(item["clause_id"].get<std::string>());
  return ids;
}

TEST_F(Trusts, CreateAnswersTheStoredRecordAndAuditsIt) {
  auto trust = ok("create_trust", {{"name", "Family Trust"}, {"trustType", "living"}, {"state", "CA"},
                                   {"effectiveDate", "2026-01-15"}});
  const auto id = trust["id"].get<std::string>();
  EXPECT_EQ(trust["name"], "Family Trust");
  EXPECT_EQ(trust["type"], "living");
  EXPECT_EQ(trust["state"], "CA");
  EXPECT_EQ(trust["effective_date"], "2026-01-15");
  // The one effectiveDate argument fills both dates at creation.
  EXPECT_EQ(trust["established_date"], "2026-01-15");
  EXPECT_EQ(trust["created_at"], trust["updated_at"]);
  EXPECT_TRUE(trust["terms"].is_null());
  EXPECT_EQ(trust["is_draft"], true);
  EXPECT_EQ(trust["is_encrypted"], false);
  // The settings are a string holding JSON text, not a nested object.
  EXPECT_EQ(trust["trust_settings"], R"({"auto_regenerate":true})");
  EXPECT_EQ(trust["terms_notarized"], false);

  // The reply keeps the record's field order.
  auto reply = call("get_trust", {{"id", id}});
  ASSERT_TRUE(reply.ok) << reply.payload;
  // Field order is checked on the raw payload, because comparing parsed values would not reveal
  // it. The id must open the object.
  EXPECT_EQ(reply.payload.find("{\"id\":"), 0u);
  EXPECT_LT(reply.payload.find("\"is_encrypted\""), reply.payload.find("\"trust_settings\""));
  EXPECT_EQ(ok("get_trust", {{"id", id}}), trust);

  // The flags are stored as 0 or 1 and answered as booleans. The auto_regenerate column shows up
  // in the reply only inside the trust_settings text.
  auto stored = row("SELECT is_draft, is_encrypted, auto_regenerate, terms_notarized FROM trusts WHERE id = ?1", id);
  EXPECT_EQ(stored, json::Value({{"is_draft", 1}, {"is_encrypted", 0}, {"auto_regenerate", 1}, {"terms_notarized", 0}}));
  // Comparing the whole result also proves that creation writes exactly one audit entry.
  EXPECT_EQ(rows("SELECT action, entity_type, entity_id, details FROM audit_logs WHERE trust_id = ?1", id),
            json::Value::array({{{"action", "create"}, {"entity_type", "trust"}, {"entity_id", id},
                                 {"details", "Created trust: Family Trust"}}}));
}

TEST_F(Trusts, OptionalArgumentsStoreNullButEmptyTextsAsGiven) {
  // An unknown trust type and an empty name are both accepted; only a missing key is refused, as
  // the last check shows.
  auto bare = ok("create_trust", {{"name", ""}, {"trustType", "unheard-of"}});
  EXPECT_EQ(bare["name"], "");
  EXPECT_TRUE(bare["state"].is_null());
  EXPECT_TRUE(bare["effective_date"].is_null());
  EXPECT_TRUE(bare["established_date"].is_null());
  // An empty state is stored as an empty text, distinct from the NULL that an omitted one gets.
  auto empty_state = ok("create_trust", {{"name", "T"}, {"trustType", "living"}, {"state", ""}});
  EXPECT_EQ(row("SELECT state FROM trusts WHERE id = ?1", empty_state["id"].get<std::string>())["state"], "");
  EXPECT_EQ(error("create_trust", {{"name", "T"}}),
            "invalid args `trustType` for command `create_trust`: command create_trust missing required key trustType");
}

TEST_F(Trusts, DefaultClauseConfigurationFollowsTheTrustType) {
  // Ids are alphabetical within each group of related clauses, and the groups have a fixed order,
  // which is why age_based_vesting follows contingent_beneficiary. These are 24 of the 25 seeded
  // templates; irrevocability_statement is left out.
  const std::vector<std::string> living = {
      "grantor_identification", "revocability_statement", "trust_declaration", "trust_effective_date",
      "successor_trustee", "trustee_appointment", "trustee_bond", "trustee_compensation", "trustee_powers",
      "beneficiary_designation", "contingent_beneficiary", "age_based_vesting", "distribution_standard",
      "trust_termination", "asset_assignment_bank_account", "asset_assignment_business",
      "asset_assignment_insurance", "asset_assignment_investment", "asset_assignment_other",
      "asset_assignment_personal_property", "asset_assignment_real_estate", "asset_assignment_vehicle",
      "governing_law", "spendthrift_clause"};
  struct Case {
    std::string type;
    size_t size;
    bool revocable_statement;
    bool irrevocable_statement;
  };
  // The type decides which of the two statements is dropped from the 25 templates. Known types
  // drop one and keep 24, "custom" drops both and keeps 23, and unrecognised types, the miscased
  // "Living" among them, drop none and keep 25.
  const Case cases[] = {
      {"living", 24, true, false},          {"revocable", 24, true, false},
      {"irrevocable", 24, false, true},     {"charitable", 24, false, true},
      {"testamentary", 24, false, true},    {"special_needs", 24, false, true},
      {"asset_protection", 24, false, true}, {"custom", 23, false, false},
      {"Living", 25, true, true},           {"family", 25, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const auto id = create_trust("T", c.type);
    const auto text = row("SELECT clauses FROM trust_clause_configs WHERE trust_id = ?1", id)["clauses"];
    auto config = json::parse(text.get<std::string>());
    ASSERT_TRUE(config);
    ASSERT_EQ(config->size(), c.size);
    const auto ids = clause_ids(*config);
    // Counting, rather than searching, also catches a statement listed twice.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "revocability_statement"), c.revocable_statement ? 1 : 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "irrevocability_statement"), c.irrevocable_statement ? 1 : 0);
    for (size_t i = 0; i < config->size(); ++i) {
      const auto& item = (*config)[i];
      // Orders run from 1 without gaps, even where a statement was dropped, so numbering must
      // follow the filtering.
      EXPECT_EQ(item["order"], i + 1);
      // Only core clauses start out included; the rest are listed but switched off.
      EXPECT_EQ(item["is_included"], item["category"] == "core");
      EXPECT_TRUE(item["custom_text"].is_null());
    }
    if (c.type == "living") {
      EXPECT_EQ(ids, living);
      // Compact, keys sorted.
      const std::string first =
          R"([{"category":"core","clause_id":"grantor_identification","custom_text":null,"is_included":true,"order":1},)";
      EXPECT_EQ(text.get<std::string>().substr(0, first.size()), first);
    }
    if (c.type == "irrevocable") {
      // It takes the place revocability_statement has in a living trust, right after
      // grantor_identification.
      EXPECT_EQ(ids[1], "irrevocability_statement");
    }
    if (c.type == "custom") {
      // With both statements gone, the next core clause moves up to index 1 and the last of the 23
      // items sits at index 22.
      EXPECT_EQ(ids[1], "trust_declaration");
      EXPECT_EQ(ids[22], "spendthrift_clause");
    }
  }
}

TEST_F(Trusts, DefaultClauseConfigurationSkipsOtherCategoriesAndFallsBackToOneItem) {
  // Neither row may enter the configuration: one has the category 'amendment', the other has none
  // although its type is 'clause'. The size stays at 24.
  exec("INSERT INTO templates (id, name, description, type, default_terms, required_fields, category) VALUES "
       "('aaa_amendment', 'A', 'd', 'amendment', 't', '', 'amendment'), "
       "('aaa_uncategorised', 'U', 'd', 'clause', 't', '', NULL)");
  const auto id = create_trust("T", "living");
  auto config = json::parse(row("SELECT clauses FROM trust_clause_configs WHERE trust_id = ?1", id)["clauses"].get<std::string>());
  ASSERT_TRUE(config);
  EXPECT_EQ(config->size(), 24u);

  // With no templates left, creation still succeeds and stores a single built-in core item instead
  // of an empty list.
  exec("DELETE FROM templates");
  const auto bare = create_trust("T", "living");
  EXPECT_EQ(row("SELECT clauses FROM trust_clause_configs WHERE trust_id = ?1", bare)["clauses"],
            R"([{"category":"core","clause_id":"core_id","custom_text":null,"is_included":true,"order":1}])");
}

TEST_F(Trusts, ListingPutsTheMostRecentlyUpdatedFirst) {
  // The expected order rests on differing update times, so the clock must step before the first
  // trust is made.
  step_clock();
  EXPECT_EQ(ok("get_trusts"), json::Value::array());
  const auto a = create_trust("A");
  const auto b = create_trust("B");
  // Asks for the listing again on each call, so every comparison sees the current order.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& trust : ok("get_trusts")) out.push_back(trust["name"].get<std::string>());
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "A"}));
  // Updating the older trust moves it to the front.
  ok("update_trust", {{"id", a}, {"name", "A2"}});
  EXPECT_EQ(names(), (std::vector<std::string>{"A2", "B"}));
  // An entity change counts as a change of its trust.
  create_entity("beneficiary", b, "Child", json::Value::object());
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "A2"}));
}

TEST_F(Trusts, RowsAreReadStrictlyExceptTheNotarisationFlag) {
  const auto id = create_trust();
  // Any nonzero integer reads as true, so a draft flag of 5 is accepted.
  exec("UPDATE trusts SET terms_notarized = 1, is_draft = 5");
  auto trust = ok("get_trust", {{"id", id}});
  EXPECT_EQ(trust["terms_notarized"], true);
  EXPECT_EQ(trust["is_draft"], true);
  // Text in the notarisation column is answered as null instead of failing the read.
  exec("UPDATE trusts SET terms_notarized = 'yes'");
  EXPECT_TRUE(ok("get_trust", {{"id", id}})["terms_notarized"].is_null());
  // One row with a NULL draft flag makes the whole listing fail, not just that trust. The index in
  // the message counts columns from zero.
  exec("UPDATE trusts SET is_draft = NULL");
  EXPECT_EQ(error("get_trusts"), "Invalid column type Null at index: 9, name: is_draft");
  EXPECT_EQ(error("get_trust", {{"id", "no-such-trust"}}), "Query returned no rows");
}

TEST_F(Trusts, UpdateWritesOnlyGivenFields) {
  step_clock();
  const auto id = create_trust();
  const auto created = ok("get_trust", {{"id", id}});

  // An explicit null means the same as an absent argument. The reply equals the earlier record
  // down to updated_at, so an update with nothing to write leaves the time alone even though the
  // clock steps.
  auto same = ok("update_trust", {{"id", id}, {"name", nullptr}, {"trustType", nullptr}, {"state", nullptr},
                                  {"effectiveDate", nullptr}, {"isDraft", nullptr}});
  EXPECT_EQ(same, created);

  // The first effective date also fills the established date. The second moves only the effective
  // date, leaving the established one at 2026-02-01.
  auto dated = ok("update_trust", {{"id", id}, {"effectiveDate", "2026-02-01"}});
  EXPECT_EQ(dated["effective_date"], "2026-02-01");
  EXPECT_EQ(dated["established_date"], "2026-02-01");
  EXPECT_NE(dated["updated_at"], created["updated_at"]);
  auto redated = ok("update_trust", {{"id", id}, {"effectiveDate", "2026-03-01"}});
  EXPECT_EQ(redated["effective_date"], "2026-03-01");
  EXPECT_EQ(redated["established_date"], "2026-02-01");

  // An empty name is a given value and overwrites the old one, unlike null.
  auto changed = ok("update_trust", {{"id", id}, {"name", ""}, {"trustType", "irrevocable"}, {"state", "NY"},
                                     {"isDraft", false}});
  EXPECT_EQ(changed["name"], "");
  EXPECT_EQ(changed["type"], "irrevocable");
  EXPECT_EQ(changed["state"], "NY");
  EXPECT_EQ(changed["is_draft"], false);
  EXPECT_EQ(row("SELECT is_draft FROM trusts WHERE id = ?1", id)["is_draft"], 0);

  // The four updates are the all-null one, the two dates and the mixed change, so an update that
  // writes no field is still audited.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'update' AND details = 'Updated trust: ' || ?1", id),
            4);
  EXPECT_EQ(error("update_trust", {{"id", "no-such-trust"}, {"name", "X"}}), "Query returned no rows");
  // The text "false" is refused rather than converted to a boolean.
  EXPECT_EQ(error("update_trust", {{"id", id}, {"isDraft", "false"}}),
            "invalid args `isDraft` for command `update_trust`: invalid type: string \"false\", expected a boolean");
}

// A trust with a row in every table that hangs from it.
std::string populate(CommandFixture& test, const std::string& name) {
  // The name becomes part of the ids inserted below, so each populated trust in a test needs its
  // own. It is joined into SQL text and therefore must not contain a single quote.
  const auto id = test.create_trust(name);
  const auto asset = test.create_entity("asset", id, "House", {{"type", "real_estate"}});
  const auto beneficiary = test.create_entity("beneficiary", id, "Child", json::Value::object());
  test.create_entity("grantor", id, "Pat", json::Value::object());
  test.create_entity("trustee", id, "Sam", json::Value::object());
  test.create_entity("representative", id, "Lee", json::Value::object());
  test.create_entity("trust_protector", id, "Kim", json::Value::object());
  test.create_entity("document", id, "Deed", {{"type", "deed"}});
  test.create_entity("meeting_minute", id, "Annual", json::Value::object());
  // Gives the trust its asset_beneficiaries row, which needs both the asset and the beneficiary
  // created above.
  test.ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {beneficiary}}});
  // The amendment goes in before the clause and signature that refer to it. The clause
  // configuration and audit rows are not inserted here because the commands above already wrote
  // them.
  test.exec("INSERT INTO amendments (id, trust_id, name) VALUES ('am-" + name + "', '" + id + "', 'First');"
            "INSERT INTO amendment_clauses (id, amendment_id, clause_id, action) VALUES ('ac-" + name + "', 'am-" +
            name + "', 'trust_declaration', 'modify');"
            "INSERT INTO amendment_signatures (id, amendment_id, signer_name) VALUES ('as-" + name + "', 'am-" + name +
            "', 'Pat');"
            "INSERT INTO terms_versions (id, trust_id, version_number, terms_text) VALUES ('tv-" + name + "', '" + id +
            "', 1, 'terms');"
            "INSERT INTO trust_clause_configs_temp (id, trust_id, clauses, created_at) VALUES ('tmp-" + name + "', '" +
            id + "', '[]', 'now');");
  return id;
}

// Tables counted by their trust_id column. A table added here must also get a row from populate,
// or the check that the kept trust still has rows fails. Amendment clauses, amendment signatures
// and grantor versions are counted separately, without a trust filter.
constexpr const char* kTrustTables[] = {"beneficiaries",    "trustees",  "grantors",  "representatives",
                                        "trust_protectors", "assets",    "documents", "meeting_minutes",
                                        "amendments",       "terms_versions", "trust_clause_configs",
                                        "trust_clause_configs_temp", "audit_logs",   "asset_beneficiaries"};

// A table name cannot be bound as a parameter, so it is joined into the statement; callers take it
// from kTrustTables. The trust id is bound.
std::int64_t rows_of(CommandFixture& test, const std::string& table, const std::string& trust_id) {
  return test.count("SELECT COUNT(*) FROM " + table + " WHERE trust_id = ?1", trust_id);
}

TEST_F(Trusts, DeleteRemovesEverythingOfTheTrustAndNothingElse) {
  const auto gone = populate(*this, "gone");
  // The second trust shows that each delete is limited to one trust; a missing condition would
  // empty its tables too.
  const auto kept = populate(*this, "kept");
  EXPECT_TRUE(ok("delete_trust", {{"id", gone}}).is_null());
  for (const std::string table : kTrustTables) {
    SCOPED_TRACE(table);
    // The audit log is among these tables, so nothing stays there under the deleted trust's id,
    // not even a record of the deletion.
    EXPECT_EQ(rows_of(*this, table, gone), 0);
    EXPECT_GT(rows_of(*this, table, kept), 0);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM trusts WHERE id = ?1", gone), 0);
  // Creating a grantor also stores a version, so two populated trusts start with two. The one left
  // belongs to the kept trust.
  EXPECT_EQ(count("SELECT COUNT(*) FROM grantor_versions"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM amendment_clauses"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM amendment_signatures"), 1);
  // Deleting an unknown id succeeds quietly, whereas reading or updating one is an error.
  EXPECT_TRUE(ok("delete_trust", {{"id", "no-such-trust"}}).is_null());
}

TEST_F(Trusts, DeleteClearsLinksThatCrossToAnotherTrust) {
  const auto first = create_trust("First");
  const auto second = create_trust("Second");
  const auto asset = create_entity("asset", first, "House", {{"type", "real_estate"}});
  const auto stranger = create_entity("beneficiary", second, "Stranger", json::Value::object());
  // Assets and beneficiaries may be linked across trusts, so a link can point into a trust other
  // than its own.
  ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {stranger}}});
  // The link carries the asset's trust, yet it names the second trust's beneficiary.
  EXPECT_TRUE(ok("delete_trust", {{"id", second}}).is_null());
  // Deleting links by trust_id alone would miss this row, which carries the first trust's id. It
  // must also be found through the beneficiary.
  EXPECT_EQ(count("SELECT COUNT(*) FROM asset_beneficiaries"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM assets WHERE trust_id = ?1", first), 1);
}

TEST_F(Trusts, DeleteRollsBackEverythingWhenOneStatementFails) {
  const auto id = populate(*this, "t");
  // Collects the counts into one value, so a single comparison covers all the tables, the audit
  // log included.
  auto before = [&] {
    json::Value counts = json::Value::object();
    for (const std::string table : kTrustTables) counts[table] = rows_of(*this, table, id);
    counts["grantor_versions"] = count("SELECT COUNT(*) FROM grantor_versions");
    counts["amendment_clauses"] = count("SELECT COUNT(*) FROM amendment_clauses");
    counts["trusts"] = count("SELECT COUNT(*) FROM trusts");
    return counts;
  };
  const auto counts = before();
  // Meeting minutes go late in the sequence, after links, versions, amendments and most entities.
  exec("CREATE TEMP TRIGGER refuse_minutes BEFORE DELETE ON meeting_minutes BEGIN SELECT RAISE(ABORT, 'refused by "
       "test'); END;");
  // The reply passes on the trigger's message, which shows that the delete got as far as the
  // meeting minutes.
  EXPECT_EQ(error("delete_trust", {{"id", id}}), "refused by test");
  EXPECT_EQ(before(), counts);
  // Deleting again with the trigger gone shows that the failed attempt left nothing behind that
  // blocks a later one.
  exec("DROP TRIGGER refuse_minutes");
  EXPECT_TRUE(ok("delete_trust", {{"id", id}}).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM trusts"), 0);
}

TEST_F(Trusts, FailedCommitIsRolledBack) {
  const auto id = create_trust();
  // A row the delete does not know about, whose reference is checked only at COMMIT.
  exec("CREATE TABLE trust_notes (trust_id TEXT REFERENCES trusts(id) DEFERRABLE INITIALLY DEFERRED); "
       "INSERT INTO trust_notes VALUES ('" + id + "');");
  // The DELETE statements themselves succeed here and COMMIT is what fails. SQLite keeps the
  // transaction open after such a failure, so the command must roll back explicitly.
  EXPECT_EQ(error("delete_trust", {{"id", id}}), "FOREIGN KEY constraint failed");
  {
    // The block releases the lock before the commands below need the database.
    auto held = database_->lock();
    ASSERT_TRUE(held);
    EXPECT_FALSE((*held)->in_transaction());
  }
  EXPECT_EQ(ok("get_trust", {{"id", id}})["id"], id);
  // The one entry is from the creation: the delete had removed it, and the rollback brought it
  // back.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE trust_id = ?1", id), 1);
}

TEST_F(Trusts, TemplatesAreListedInSeedOrder) {
  auto templates = ok("get_templates");
  ASSERT_EQ(templates.size(), 25u);
  EXPECT_EQ(templates[0]["id"], "trust_declaration");
  EXPECT_EQ(templates[0]["category"], "core");
  EXPECT_EQ(templates[24]["id"], "age_based_vesting");
  EXPECT_EQ(templates[14]["id"], "governing_law");
  for (const auto& item : templates) {
    std::vector<std::string> keys;
    for (auto it = item.begin(); it != item.end(); ++it) keys.push_back(it.key());
    // Parsed objects are walked in key order, so this checks which fields exist, not their order
    // in the reply.
    EXPECT_EQ(keys, (std::vector<std::string>{"category", "default_terms", "description", "id", "name",
                                              "required_fields", "type"}));
  }
  // The new row is listed last although its id sorts before trust_declaration, so the listing does
  // not go by id. Its NULL category is answered as null, while the default clause configuration
  // would skip such a row.
  exec("INSERT INTO templates (id, name, description, type, default_terms, required_fields, category) VALUES "
       "('promoted', 'P', 'd', 'amendment', 'text', '', NULL)");
  templates = ok("get_templates");
  ASSERT_EQ(templates.size(), 26u);
  EXPECT_TRUE(templates[25]["category"].is_null());
  // Unlike the category, a NULL description is not tolerated and fails the whole listing.
  exec("UPDATE templates SET description = NULL WHERE id = 'promoted'");
  EXPECT_EQ(error("get_templates"), "Invalid column type Null at index: 2, name: description");
}

TEST_F(Trusts, ArgumentKeysAreTheOnesThePageSends) {
  // Each command's first key, missing, is named in the refusal.
  const std::pair<const char*, const char*> cases[] = {
      {"create_trust", "name"},        {"get_trust", "id"},
      {"update_trust", "id"},          {"delete_trust", "id"},
      {"get_entities", "trustId"},     {"create_entity", "entityType"},
      {"update_entity", "entityType"}, {"delete_entity", "entityType"},
      {"get_asset_beneficiaries", "assetId"}, {"set_asset_beneficiaries", "assetId"},
      {"get_trust_tax_id", "trustId"}, {"set_trust_tax_id", "trustId"},
      {"clear_trust_tax_id", "trustId"}, {"create_grantor_version", "grantorId"},
      {"get_grantor_versions", "grantorId"}, {"restore_grantor_version", "versionId"},
  };
  for (const auto& [command, key] : cases) {
    // The commands run without arguments, so the key named is the first one read. Reading the
    // arguments in another order would change these messages.
    EXPECT_EQ(error(command), std::string("invalid args `") + key + "` for command `" + command + "`: command " +
                                  command + " missing required key " + key);
  }
  // The data argument is required, so a caller with nothing to set must still send an empty
  // object.
  EXPECT_EQ(error("create_entity", {{"entityType", "grantor"}, {"trustId", "t"}, {"name", "n"}}),
            "invalid args `data` for command `create_entity`: command create_entity missing required key data");
  // The first 67 characters end right after the command's name, which leaves the wording about the
  // wrong element type open.
  EXPECT_EQ(error("set_asset_beneficiaries", {{"assetId", "a"}, {"beneficiaryIds", {1}}}).substr(0, 67),
            "invalid args `beneficiaryIds` for command `set_asset_beneficiaries`");
  // The unknown entity type "x" goes unmentioned: a missing argument is reported before the type's
  // value is judged.
  EXPECT_EQ(error("update_entity", {{"entityType", "x"}, {"id", "i"}}),
            "invalid args `trustId` for command `update_entity`: command update_entity missing required key trustId");
}

}  // namespace
}  // namespace keldravine::testing
