// The walk over every stored personal value: the one-time encryption of values still in clear and
// the re-encryption under a new key, on a real database file.

#include "store/personal_values.hpp"

#include <gtest/gtest.h>

#include "db/database.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "store/personal_rows.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::store {
namespace {

// 64 hex digits, that is 32 bytes. One repeated digit makes it easy to tell from the keys of 9s
// and 8s further down.
const std::string kKey(64, '7');

// The key in use is process-wide state, so it is reset before and after each test; otherwise a key
// left by one test would make the test without a key encrypt.
class PersonalValues : public ::testing::Test {
 protected:
  void SetUp() override {
    encryption::reset_lock_state_for_tests();
    auto opened = db::Database::open(dir_.file("keldravine.db"));
    ASSERT_TRUE(opened) << opened.error();
    database_ = std::move(*opened);
    // This lock is local and ends with SetUp, so conn() can take it again later.
    auto held = database_->lock();
    testing::seed_personal_rows(**held);
  }
  // Takes the lock on first use and keeps it until the fixture is destroyed, so repeated calls
  // return the same connection without locking twice.
  db::Connection& conn() {
    if (!held_) held_.emplace(database_->lock().value());
    return **held_;
  }

  void TearDown() override { encryption::reset_lock_state_for_tests(); }

  testing::TempDir dir_;
  std::unique_ptr<db::Database> database_;
  std::optional<db::Held> held_;
};

// A missing key is not an error: the migration reports success and leaves the plain values for a
// later run.
TEST_F(PersonalValues, WithoutAKeyNothingHappens) {
  const auto before = testing::stored_personal_values(conn());
  ASSERT_TRUE(migrate_plaintext_pii(conn()));
  EXPECT_EQ(testing::stored_personal_values(conn()), before);
}

TEST_F(PersonalValues, EncryptsEveryPersonalValueOnceAndSkipsTheRest) {
  // The migration takes no key argument; it uses the one stored here.
  encryption::set_stored_db_key(kKey);
  // These rows have the shapes to be passed over: an empty email, settings that are not JSON, and
  // a tax id that is a number. None of them may make the run fail.
  ASSERT_TRUE(conn().exec_batch(
      "INSERT INTO beneficiaries (id, trust_id, name, email, phone) VALUES ('empty-email', '" +
      std::string(testing::kTrustId) + "', 'B', '', '555-0199');"
      "INSERT INTO trusts (id, name, type, created_at, updated_at, trust_settings) VALUES "
      "('t-not-json', 'N', 'x', 'c', 'u', 'not json'), ('t-number', 'N', 'x', 'c', 'u', '{\"tax_id\":5}');"));
  ASSERT_TRUE(migrate_plaintext_pii(conn()));

  const auto after = testing::stored_personal_values(conn());
  for (const auto& [name, value] : after) {
    // A seeded value's plain text is its own name, except for the tax id, which has a constant.
    const std::string expected = name == "trusts.tax_id" ? std::string(testing::kPlainTaxId) : name;
    EXPECT_TRUE(encryption::is_encrypted_data(value)) << name;
    // Looking encrypted is not enough; opening the value with the key shows that the right text
    // went into the right column.
    EXPECT_EQ(encryption::decrypt_with_key_hex(kKey, value), expected) << name;
  }
  // The other members of trust_settings stay.
  auto settings = conn().query_row("SELECT trust_settings FROM trusts WHERE id = ?", {testing::kTrustId},
                                   [](const db::Row& row) { return row.text(0); });
  EXPECT_EQ(json::parse(*settings)->at("auto_regenerate"), true);
  // The empty email stays empty; the phone beside it is encrypted.
  auto row = conn().query_row("SELECT email, phone FROM beneficiaries WHERE id = 'empty-email'", {},
                              [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
                                return std::make_pair(r.text(0).value(), r.text(1).value());
                              });
  EXPECT_EQ(row->first, "");
  EXPECT_EQ(encryption::decrypt_with_key_hex(kKey, row->second), "555-0199");
  // Settings that are not an object with a text tax id are left as they are.
  auto odd = conn().query_all("SELECT trust_settings FROM trusts WHERE id LIKE 't-%' ORDER BY id", {},
                              [](const db::Row& r) { return r.text(0); });
  EXPECT_EQ(*odd, (std::vector<std::string>{"not json", "{\"tax_id\":5}"}));

  // A second run finds nothing to do and issues no UPDATE.
  ASSERT_TRUE(conn().exec_batch("CREATE TABLE updates (name TEXT)"));
  // An AFTER UPDATE trigger fires even if the new value equals the old one, so the count also
  // catches needless rewrites that comparing the values would miss.
  for (const auto& table : encryption::PERSONAL_COLUMNS) {
    ASSERT_TRUE(conn().exec_batch("CREATE TRIGGER count_" + std::string(table.table) + " AFTER UPDATE ON " +
                                  std::string(table.table) + " BEGIN INSERT INTO updates VALUES ('" +
                                  std::string(table.table) + "'); END;"));
  }
  ASSERT_TRUE(conn().exec_batch(
      "CREATE TRIGGER count_trusts AFTER UPDATE ON trusts BEGIN INSERT INTO updates VALUES ('trusts'); END;"));
  ASSERT_TRUE(migrate_plaintext_pii(conn()));
  EXPECT_EQ(testing::stored_personal_values(conn()), after);
  EXPECT_EQ(conn().query_row("SELECT COUNT(*) FROM updates", {}, [](const db::Row& r) { return r.i64(0); }), 0);
}

// There is no rollback over the whole walk: what was encrypted before the failure stays so, and
// the next run picks up the values still in clear.
TEST_F(PersonalValues, AFailureStopsAndARerunContinues) {
  encryption::set_stored_db_key(kKey);
  // Refuses updates of one table in the middle of the walk, so there are finished values before it
  // and untouched ones at it.
  ASSERT_TRUE(conn().exec_batch(
      "CREATE TRIGGER refuse BEFORE UPDATE ON representatives BEGIN SELECT RAISE(ABORT, 'disk says no'); END;"));
  const auto failed = migrate_plaintext_pii(conn());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "disk says no");
  // Beneficiaries come before representatives in the walk, so their email is already encrypted,
  // while the refused one still holds its plain text.
  auto partial = testing::stored_personal_values(conn());
  EXPECT_TRUE(encryption::is_encrypted_data(partial["beneficiaries.email"]));
  EXPECT_EQ(partial["representatives.email"], "representatives.email");

  ASSERT_TRUE(conn().exec_batch("DROP TRIGGER refuse"));
  ASSERT_TRUE(migrate_plaintext_pii(conn()));
  const auto after = testing::stored_personal_values(conn());
  EXPECT_EQ(after.at("beneficiaries.email"), partial["beneficiaries.email"]);  // not encrypted twice
  EXPECT_EQ(encryption::decrypt_with_key_hex(kKey, after.at("representatives.email")), "representatives.email");
}

TEST_F(PersonalValues, ReencryptionMovesWhatTheOldKeyOpens) {
  // The same question is asked before and after the migration, so both answers are seen on the
  // same rows.
  EXPECT_EQ(any_personal_value_encrypted(conn()), false);
  const std::string new_key(64, '9');
  const std::string other_key(64, '8');
  encryption::set_stored_db_key(kKey);
  ASSERT_TRUE(migrate_plaintext_pii(conn()));
  EXPECT_EQ(any_personal_value_encrypted(conn()), true);
  // One value sealed under a key that is neither: it stays as it is.
  const auto foreign = *encryption::encrypt_with_key_hex(other_key, "foreign");
  // Replaces a value that the migration had encrypted under kKey with one that the old key cannot
  // open.
  ASSERT_TRUE(conn().execute("UPDATE trustees SET phone = ? WHERE id = 'trustees-1'", {foreign}));

  // Succeeds in spite of the foreign value: what the old key does not open is passed over, not
  // treated as a failure.
  ASSERT_TRUE(reencrypt_personal_values(conn(), kKey, new_key));
  for (const auto& [name, value] : testing::stored_personal_values(conn())) {
    if (name == "trustees.phone") {
      // Compared as stored text: the value must not be sealed a second time under the new key, as
      // that would bury it under two layers.
      EXPECT_EQ(value, foreign);
      continue;
    }
    const std::string expected = name == "trusts.tax_id" ? std::string(testing::kPlainTaxId) : name;
    EXPECT_EQ(encryption::decrypt_with_key_hex(new_key, value), expected) << name;
  }
}

}  // namespace
}  // namespace keldravine::store
