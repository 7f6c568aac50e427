// Which fields are personal, the entity field routines, and the one-time encryption of values
// still stored in clear.

#include "encryption/pii.hpp"

#include <gtest/gtest.h>

#include "db/database.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "encryption/personal_rows.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::encryption {
namespace {

const std::string kKey(64, '7');

class PersonalFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_lock_state_for_tests(); }
  void TearDown() override { reset_lock_state_for_tests(); }
};

TEST_F(PersonalFieldsTest, TableOfPersonalFields) {
  const std::map<std::string, std::vector<std::string>> expected = {
      {"beneficiary", {"date_of_birth", "address", "city", "state", "zip", "email", "phone"}},
      {"trustee", {"date_of_birth", "address", "city", "state", "zip", "email", "phone", "compensation"}},
      {"grantor", {"address", "city", "state", "zip", "email", "phone"}},
      {"representative", {"phone", "email", "address", "city", "state", "zip", "authority"}},
      {"trust_protector", {"phone", "email", "address", "city", "state", "zip"}},
      {"asset", {"account_number", "address", "city", "state", "zip"}},
  };
  ASSERT_EQ(PII_FIELDS.size(), expected.size());
  for (const auto& [type, fields] : expected) {
    const auto found = pii_fields_for(type);
    EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()), fields) << type;
  }
  for (const char* none : {"document", "meeting_minute", "Beneficiary", "beneficiaries", ""}) {
    EXPECT_TRUE(pii_fields_for(none).empty()) << none;
  }
}

TEST_F(PersonalFieldsTest, EncryptTouchesOnlyPersonalStrings) {
  const json::Value beneficiary = {{"name", "Ann"}, {"email", ""}, {"phone", nullptr}, {"zip", 12345},
                                   {"address", "1 Main St"}};
  EXPECT_EQ(encrypt_entity_fields("beneficiary", beneficiary), beneficiary);  // no key held

  set_stored_db_key(kKey);
  const auto encrypted = encrypt_entity_fields("beneficiary", beneficiary);
  EXPECT_EQ(encrypted.at("name"), "Ann");
  EXPECT_TRUE(encrypted.at("phone").is_null());
  EXPECT_EQ(encrypted.at("zip"), 12345);
  EXPECT_FALSE(encrypted.contains("city"));
  EXPECT_EQ(encrypted.at("email").get<std::string>().size(), 40u);  // the empty text too
  EXPECT_EQ(decrypt_with_key_hex(kKey, encrypted.at("address").get<std::string>()), "1 Main St");
  EXPECT_EQ(beneficiary.at("address"), "1 Main St");  // input unchanged

  // A value that already looks encrypted is encrypted again.
  const auto twice = encrypt_entity_fields("beneficiary", encrypted);
  EXPECT_EQ(decrypt_with_key_hex(kKey, twice.at("address").get<std::string>()),
            encrypted.at("address").get<std::string>());

  const json::Value asset = {{"name", "Savings"}, {"notes", "n"}, {"value", 100.0}, {"account_number", "9876"},
                             {"city", "Austin"}};
  const auto encrypted_asset = encrypt_entity_fields("asset", asset);
  EXPECT_EQ(encrypted_asset.at("name"), "Savings");
  EXPECT_EQ(encrypted_asset.at("notes"), "n");
  EXPECT_EQ(encrypted_asset.at("value"), 100.0);
  EXPECT_TRUE(is_encrypted_data(encrypted_asset.at("account_number").get<std::string>()));
  EXPECT_TRUE(is_encrypted_data(encrypted_asset.at("city").get<std::string>()));

  for (const auto& [type, value] : std::vector<std::pair<std::string, json::Value>>{
           {"Beneficiary", beneficiary}, {"document", beneficiary}, {"beneficiary", json::Value::array({"x"})},
           {"beneficiary", "text"}}) {
    EXPECT_EQ(encrypt_entity_fields(type, value), value) << type;
    EXPECT_EQ(decrypt_entity_fields(type, value), value) << type;
  }
}

TEST_F(PersonalFieldsTest, DecryptOpensWhatTheHeldKeyOpens) {
  const std::string other_key(64, '8');
  const json::Value stored = {{"email", *encrypt_with_key_hex(other_key, "a@b.c")},
                              {"phone", *encrypt_with_key_hex(kKey, "555")},
                              {"city", "Plain City"},
                              {"name", *encrypt_with_key_hex(kKey, "not personal")}};
  set_stored_db_key(kKey);
  const auto read = decrypt_entity_fields("trustee", stored);
  EXPECT_EQ(read.at("email"), stored.at("email"));
  EXPECT_EQ(read.at("phone"), "555");
  EXPECT_EQ(read.at("city"), "Plain City");
  EXPECT_EQ(read.at("name"), stored.at("name"));
}

class Migration : public PersonalFieldsTest {
 protected:
  void SetUp() override {
    PersonalFieldsTest::SetUp();
    auto opened = db::Database::open(dir_.file("keldravine.db"));
    ASSERT_TRUE(opened) << opened.error();
    database_ = std::move(*opened);
    auto held = database_->lock();
    testing::seed_personal_rows(**held);
  }
  db::Connection& conn() {
    if (!held_) held_.emplace(database_->lock().value());
    return **held_;
  }

  testing::TempDir dir_;
  std::unique_ptr<db::Database> database_;
  std::optional<db::Held> held_;
};

TEST_F(Migration, WithoutAKeyNothingHappens) {
  const auto before = testing::stored_personal_values(conn());
  ASSERT_TRUE(migrate_plaintext_pii(conn()));
  EXPECT_EQ(testing::stored_personal_values(conn()), before);
}

TEST_F(Migration, EncryptsEveryPersonalValueOnceAndSkipsTheRest) {
  set_stored_db_key(kKey);
  ASSERT_TRUE(conn().exec_batch(
      "INSERT INTO beneficiaries (id, trust_id, name, email, phone) VALUES ('empty-email', '" +
      std::string(testing::kTrustId) + "', 'B', '', '555-0199');"
      "INSERT INTO trusts (id, name, type, created_at, updated_at, trust_settings) VALUES "
      "('t-not-json', 'N', 'x', 'c', 'u', 'not json'), ('t-number', 'N', 'x', 'c', 'u', '{\"tax_id\":5}');"));
  ASSERT_TRUE(migrate_plaintext_pii(conn()));

  const auto after = testing::stored_personal_values(conn());
  for (const auto& [name, value] : after) {
    const std::string expected = name == "trusts.tax_id" ? std::string(testing::kPlainTaxId) : name;
    EXPECT_TRUE(is_encrypted_data(value)) << name;
    EXPECT_EQ(decrypt_with_key_hex(kKey, value), expected) << name;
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
  EXPECT_EQ(decrypt_with_key_hex(kKey, row->second), "555-0199");
  // Settings that are not an object with a text tax id are left as they are.
  auto odd = conn().query_all("SELECT trust_settings FROM trusts WHERE id LIKE 't-%' ORDER BY id", {},
                              [](const db::Row& r) { return r.text(0); });
  EXPECT_EQ(*odd, (std::vector<std::string>{"not json", "{\"tax_id\":5}"}));

  // A second run finds nothing to do and issues no UPDATE.
  ASSERT_TRUE(conn().exec_batch("CREATE TABLE updates (name TEXT)"));
  for (const auto& table : PERSONAL_COLUMNS) {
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

TEST_F(Migration, AFailureStopsAndARerunContinues) {
  set_stored_db_key(kKey);
  ASSERT_TRUE(conn().exec_batch(
      "CREATE TRIGGER refuse BEFORE UPDATE ON representatives BEGIN SELECT RAISE(ABORT, 'disk says no'); END;"));
  const auto failed = migrate_plaintext_pii(conn());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "disk says no");
  auto partial = testing::stored_personal_values(conn());
  EXPECT_TRUE(is_encrypted_data(partial["beneficiaries.email"]));
  EXPECT_EQ(partial["representatives.email"], "representatives.email");

  ASSERT_TRUE(conn().exec_batch("DROP TRIGGER refuse"));
  ASSERT_TRUE(migrate_plaintext_pii(conn()));
  const auto after = testing::stored_personal_values(conn());
  EXPECT_EQ(after.at("beneficiaries.email"), partial["beneficiaries.email"]);  // not encrypted twice
  EXPECT_EQ(decrypt_with_key_hex(kKey, after.at("representatives.email")), "representatives.email");
}

}  // namespace
}  // namespace keldravine::encryption
