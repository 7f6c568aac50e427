// The terms and clause-configuration commands through the dispatcher, on a real database file.

#include <gtest/gtest.h>

#include <memory>

#include "commands/export_reveal.hpp"
#include "commands/trusts_support.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "db/database.hpp"
#include "base/clock.hpp"
#include "app/dispatcher.hpp"
#include "support/command_fixture.hpp"

namespace keldravine::commands {
namespace {

// Adds one trust and one core template by SQL. Trust t1 therefore starts with NULL terms and
// without a clause configuration row, which several tests rely on before they insert one. Its
// times lie in 2000, so a time written by a command stands out.
class TermsCommandsTest : public testing::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    exec("INSERT INTO trusts (id, name, type, state, created_at, updated_at) VALUES ('t1', 'Family Trust', "
         "'living', 'CA', '2000-01-01T00:00:00+00:00', '2000-01-01T00:00:00+00:00')");
    exec("INSERT INTO templates (id, name, type, default_terms, required_fields, category) VALUES "
         "('c_name', 'Name', 'core', 'Name: {{TRUST_NAME}}', '', 'core')");
  }

  // Returns the first column of a single row, with nullopt for NULL. A failed query also gives
  // nullopt but is recorded as a test failure first. The value is read as text, so queries cast
  // counts and flags to TEXT. The database lock is taken here and given back on return; tests that
  // hold it themselves close their scope before calling this.
  std::optional<std::string> column(std::string_view query) {
    auto held = database_->lock();
    EXPECT_TRUE(held);
    auto value = (*held)->query_row(query, {}, [](const db::Row& row) { return row.opt_text(0); });
    EXPECT_TRUE(value) << value.error();
    return value.value_or(std::nullopt);
  }
  // Reads the text as UTC through timegm, so the time zone of the machine does not shift the
  // result. strptime fills just the fields it parses, which is why tm starts zeroed. The source
  // captures the instant by value and returns it on each call until another source is set.
  void pin_clock(const char* rfc3339_seconds) {
    std::tm tm{};
    strptime(rfc3339_seconds, "%Y-%m-%dT%H:%M:%S", &tm);
    const auto time = std::chrono::system_clock::from_time_t(timegm(&tm));
    clock::set_source([time] { return time; });
  }
};

const json::Value kT1 = {{"trustId", "t1"}};
const std::string kNameClause = R"([{"clause_id":"c_name","is_included":true,"order":1}])";

TEST_F(TermsCommandsTest, TermsTextAndNotarisationAreStoredWithTheirTime) {
  pin_clock("2030-05-06T07:08:09");
  EXPECT_TRUE(ok("update_trust_terms", {{"trustId", "t1"}, {"terms", ""}}).is_null());
  // Empty terms are stored as an empty text and stay distinct from NULL, which means no terms were
  // written yet.
  EXPECT_EQ(column("SELECT terms FROM trusts WHERE id = 't1'"), "");
  EXPECT_EQ(column("SELECT updated_at FROM trusts WHERE id = 't1'"), "2030-05-06T07:08:09+00:00");

  EXPECT_TRUE(ok("update_trust_terms", {{"trustId", "t1"}, {"terms", "My {{TRUST_NAME}} text"}}).is_null());
  EXPECT_EQ(column("SELECT terms FROM trusts WHERE id = 't1'"), "My {{TRUST_NAME}} text");

  // The time is spoiled and the flag set first, so the next checks can pass only if the command
  // writes both columns.
  exec("UPDATE trusts SET updated_at = 'old', terms_notarized = 1");
  EXPECT_TRUE(ok("update_trust_terms_notarized", {{"trustId", "t1"}, {"notarized", false}}).is_null());
  EXPECT_EQ(column("SELECT CAST(terms_notarized AS TEXT) FROM trusts WHERE id = 't1'"), "0");
  EXPECT_EQ(column("SELECT updated_at FROM trusts WHERE id = 't1'"), "2030-05-06T07:08:09+00:00");
  EXPECT_TRUE(ok("update_trust_terms_notarized", {{"trustId", "t1"}, {"notarized", true}}).is_null());
  EXPECT_EQ(column("SELECT CAST(terms_notarized AS TEXT) FROM trusts WHERE id = 't1'"), "1");

  // An unknown trust changes nothing and is no error.
  EXPECT_TRUE(ok("update_trust_terms", {{"trustId", "nobody"}, {"terms", "x"}}).is_null());
  EXPECT_TRUE(ok("update_trust_terms_notarized", {{"trustId", "nobody"}, {"notarized", true}}).is_null());
  EXPECT_EQ(column("SELECT CAST(COUNT(*) AS TEXT) FROM trusts"), "1");

  EXPECT_EQ(error("update_trust_terms_notarized", {{"trustId", "t1"}}),
            "invalid args `notarized` for command `update_trust_terms_notarized`: command "
            "update_trust_terms_notarized missing required key notarized");
}

TEST_F(TermsCommandsTest, RawTermsKeepPlaceholdersAndThePreviewFillsThem) {
  // The trust exists but has no configuration row, and generation reports that instead of
  // returning an empty text.
  EXPECT_EQ(error("generate_terms_command", kT1), "Query returned no rows");
  EXPECT_EQ(error("generate_terms_preview_command", kT1), "Query returned no rows");
  exec("INSERT INTO trust_clause_configs (trust_id, clauses) VALUES ('t1', ?)", {kNameClause});
  EXPECT_EQ(ok("generate_terms_command", kT1), "Name: {{TRUST_NAME}}\n\n");
  EXPECT_EQ(ok("generate_terms_preview_command", kT1), "Name: Family Trust\n\n");
  // Neither writes the stored terms.
  EXPECT_EQ(column("SELECT terms FROM trusts WHERE id = 't1'"), std::nullopt);
}

TEST_F(TermsCommandsTest, PreviewNeverDecryptsWhateverTheExportSwitchHolds) {
  const std::string key(64, 'b');
  auto address = encryption::encrypt_with_key_hex(key, "1 Secret Lane");
  ASSERT_TRUE(address);
  exec("INSERT INTO grantors (id, trust_id, name, address) VALUES ('g', 't1', 'Ann', ?)", {*address});
  // The item has custom text and no clause_id, so no template is needed for it.
  exec("INSERT INTO trust_clause_configs (trust_id, clauses) VALUES ('t1', ?)",
      {std::string(R"([{"is_included":true,"custom_text":"{{GRANTOR_NAME}}, {{GRANTOR_ADDRESS}}"}])")});
  // The lock state outlives a single test, so it is reset before the key is set and again at the
  // end. EXPORT_REVEAL is put back for the same reason.
  encryption::reset_lock_state_for_tests();
  encryption::set_stored_db_key(key);
  EXPORT_REVEAL = true;
  // The key is held and the switch is on, so a decrypted address would be possible here. The mask
  // shows that the preview command itself asks for no reveal.
  EXPECT_EQ(ok("generate_terms_preview_command", kT1), "Ann, ****\n\n");
  EXPORT_REVEAL = false;
  encryption::reset_lock_state_for_tests();
}

TEST_F(TermsCommandsTest, RegenerationFollowsTheAutoRegenerateColumn) {
  exec("INSERT INTO trust_clause_configs (trust_id, clauses) VALUES ('t1', ?)", {kNameClause});
  struct Case {
    const char* flag;
    bool regenerates;
  };
  // NULL counts as on, as does 1. Any other number tried turns regeneration off: 2 keeps the
  // edited text just as 0 does.
  const Case cases[] = {{"NULL", true}, {"1", true}, {"0", false}, {"2", false}};
  for (const auto& c : cases) {
    exec(std::string("UPDATE trusts SET terms = 'edited by hand', auto_regenerate = ") + c.flag);
    {
      // The inner scope gives the lock back before column() takes it again.
      auto held = database_->lock();
      ASSERT_TRUE(held);
      EXPECT_TRUE(detail::regenerate_terms_after_entity_change(**held, "t1")) << c.flag;
    }
    EXPECT_EQ(column("SELECT terms FROM trusts WHERE id = 't1'"),
              c.regenerates ? "Name: {{TRUST_NAME}}\n\n" : "edited by hand")
        << c.flag;
  }

  // A generation that fails keeps the stored text and is no error; a trust that cannot be read is.
  exec("UPDATE trusts SET terms = 'kept', auto_regenerate = 1");
  // The included item names a template that does not exist, so generating fails while the trust
  // row itself can still be read.
  exec("UPDATE trust_clause_configs SET clauses = ?",
      {std::string(R"([{"clause_id":"no_such_template","is_included":true}])")});
  {
    auto held = database_->lock();
    ASSERT_TRUE(held);
    EXPECT_TRUE(detail::regenerate_terms_after_entity_change(**held, "t1"));
    EXPECT_EQ(detail::regenerate_terms_after_entity_change(**held, "nobody").error(), "Query returned no rows");
  }
  EXPECT_EQ(column("SELECT terms FROM trusts WHERE id = 't1'"), "kept");
}

TEST_F(TermsCommandsTest, FinalClauseConfigurationIsReadAndStoredAsText) {
  // The command returns a string that holds JSON, and clauses inside it is text again, so the
  // array is encoded twice. A trust without a row and an unknown trust both get the text of an
  // empty array.
  EXPECT_EQ(ok("get_trust_clause_configs", kT1), R"({"clauses":"[]"})");
  EXPECT_EQ(ok("get_trust_clause_configs", {{"trustId", "nobody"}}), R"({"clauses":"[]"})");

  // A trust without a configuration row gets one on its first save.
  EXPECT_TRUE(ok("save_trust_clause_configs", {{"trustId", "t1"}, {"clauses", kNameClause}}).is_null());
  // kNameClause contains quotes, so the expected reply is built with json::dump to get the
  // escaping right.
  EXPECT_EQ(ok("get_trust_clause_configs", kT1), json::dump(json::Value{{"clauses", kNameClause}}));
  EXPECT_EQ(column("SELECT terms FROM trusts WHERE id = 't1'"), std::nullopt);  // saving never regenerates

  // The text is kept unread; the generator reports it when it is not an array.
  EXPECT_TRUE(ok("save_trust_clause_configs", {{"trustId", "t1"}, {"clauses", "not json"}}).is_null());
  EXPECT_EQ(ok("get_trust_clause_configs", kT1), R"({"clauses":"not json"})");
  EXPECT_FALSE(call("generate_terms_command", kT1).ok);
  // Two saves leave one row: the second replaced the text of the first.
  EXPECT_EQ(column("SELECT CAST(COUNT(*) AS TEXT) FROM trust_clause_configs"), "1");

  // Reading for an unknown trust gives a default, but saving would need a row that points to no
  // trust, and the foreign key refuses it.
  EXPECT_EQ(error("save_trust_clause_configs", {{"trustId", "nobody"}, {"clauses", "[]"}}),
            "FOREIGN KEY constraint failed");
}

TEST_F(TermsCommandsTest, StagedConfigurationsAccumulateAndTheNewestIsFlushed) {
  EXPECT_EQ(ok("check_temp_exists", kT1), false);
  // With nothing staged the reply is null, unlike the "[]" of the final configuration, so a caller
  // can tell "nothing staged" from "staged an empty list".
  EXPECT_EQ(ok("get_temp_clause_configs", kT1), R"({"clauses":null})");
  // Without staged rows a flush changes nothing.
  exec("UPDATE trusts SET terms = 'before'");
  EXPECT_TRUE(ok("flush_temp_to_final", kT1).is_null());
  EXPECT_EQ(column("SELECT terms FROM trusts WHERE id = 't1'"), "before");
  EXPECT_EQ(column("SELECT CAST(COUNT(*) AS TEXT) FROM trust_clause_configs"), "0");

  const std::string later = R"([{"clause_id":"c_name","is_included":true,"custom_text":"Later {{TRUST_NAME}}"}])";
  // The two saves get different times because the newest staged row is the one that counts; under
  // one pinned time the choice between them would be open.
  pin_clock("2030-01-01T00:00:00");
  EXPECT_TRUE(ok("save_temp_clause_configs", {{"trustId", "t1"}, {"clauses", kNameClause}}).is_null());
  pin_clock("2030-01-02T00:00:00");
  EXPECT_TRUE(ok("save_temp_clause_configs", {{"trustId", "t1"}, {"clauses", later}}).is_null());
  EXPECT_EQ(ok("check_temp_exists", kT1), true);
  EXPECT_EQ(ok("get_temp_clause_configs", kT1), json::dump(json::Value{{"clauses", later}}));
  // Saving a staged configuration adds a row and leaves the earlier one in place.
  EXPECT_EQ(column("SELECT CAST(COUNT(*) AS TEXT) FROM trust_clause_configs_temp"), "2");

  // A flush does three things, checked in turn: the newest staged text becomes the final
  // configuration, the staged rows of the trust are removed, the older one included, and the
  // stored terms are generated from the new configuration.
  EXPECT_TRUE(ok("flush_temp_to_final", kT1).is_null());
  EXPECT_EQ(ok("get_trust_clause_configs", kT1), json::dump(json::Value{{"clauses", later}}));
  EXPECT_EQ(ok("check_temp_exists", kT1), false);
  EXPECT_EQ(ok("get_temp_clause_configs", kT1), R"({"clauses":null})");
  EXPECT_EQ(column("SELECT terms FROM trusts WHERE id = 't1'"), "Later {{TRUST_NAME}}\n\n");

  // With auto_regenerate off the flush still makes the staged text final.
  exec("UPDATE trusts SET auto_regenerate = 0, terms = 'mine'");
  EXPECT_TRUE(ok("save_temp_clause_configs", {{"trustId", "t1"}, {"clauses", kNameClause}}).is_null());
  EXPECT_TRUE(ok("flush_temp_to_final", kT1).is_null());
  EXPECT_EQ(ok("get_trust_clause_configs", kT1), json::dump(json::Value{{"clauses", kNameClause}}));
  EXPECT_EQ(column("SELECT terms FROM trusts WHERE id = 't1'"), "mine");

  EXPECT_EQ(error("save_temp_clause_configs", {{"trustId", "nobody"}, {"clauses", "[]"}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(ok("check_temp_exists", {{"trustId", "nobody"}}), false);
  // An unknown trust has no staged rows, so its flush ends as the empty one above does, without
  // reaching the foreign key.
  EXPECT_TRUE(ok("flush_temp_to_final", {{"trustId", "nobody"}}).is_null());
}

TEST_F(TermsCommandsTest, ANumberTooLargeInTheConfigurationIsAnErrorNotAFailedCommand) {
  // Saving never reads the text, so a number no double can hold reaches the generator; reading it
  // must fail like any other bad configuration and leave the database usable.
  for (const char* clauses : {R"([{"clause_id":"c_name","is_included":true,"order":1e400}])",
                              R"([{"clause_id":"age_based_vesting","custom_text":"30","x":-1e999}])"}) {
    // The first number sits in a field the generator uses, the second under the unknown key "x" of
    // an item that is not even included. Both fail because the whole text is parsed before any
    // item is looked at. The largest double is about 1.8e308.
    EXPECT_TRUE(ok("save_trust_clause_configs", {{"trustId", "t1"}, {"clauses", clauses}}).is_null());
    const auto failed = error("generate_terms_command", kT1);
    EXPECT_EQ(failed.find("poisoned"), std::string::npos) << failed;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The column differs between the two texts and is left out.
    EXPECT_EQ(failed.rfind("number out of range at line 1 column ", 0), 0u) << failed;
    EXPECT_EQ(error("generate_terms_preview_command", kT1), failed);
    // This read comes after two failed generations and still succeeds, which shows that the
    // failures did not leave the connection unusable.
    EXPECT_EQ(ok("get_trust_clause_configs", kT1), json::dump(json::Value{{"clauses", clauses}}));
  }
}

TEST_F(TermsCommandsTest, AMissingStagingTableIsNotTakenForNothingStaged) {
  exec("DROP TABLE trust_clause_configs_temp");
  // The two queries answer as if nothing were staged, even when their table is gone. The commands
  // that write must not: a flush that took the missing table for an empty one would report success
  // without having moved anything.
  EXPECT_EQ(ok("check_temp_exists", kT1), false);
  EXPECT_EQ(ok("get_temp_clause_configs", kT1), R"({"clauses":null})");
  EXPECT_EQ(error("flush_temp_to_final", kT1), "no such table: trust_clause_configs_temp");
  EXPECT_EQ(error("save_temp_clause_configs", {{"trustId", "t1"}, {"clauses", "[]"}}),
            "no such table: trust_clause_configs_temp");
}

}  // namespace
}  // namespace keldravine::commands
