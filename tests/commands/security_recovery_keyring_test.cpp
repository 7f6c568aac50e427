// A forgotten passphrase, reset with a recovery code, on a desktop with a secret service and on
// one without: the codes carry the database key themselves. CTest runs this file twice: inside
// tests/support/with_keyring, and inside tests/support/without_keyring (a private D-Bus session
// where nothing provides the secret service) with KELDRAVINE_EXPECT_SECRET_SERVICE=0.

#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/security_support.hpp"
#include "encryption/codec.hpp"
#include "encryption/encryption.hpp"
#include "store/personal_rows.hpp"

namespace keldravine::testing {
namespace {

constexpr std::string_view kPassphrase = "first pass 1!";

bool secret_service_expected() {
  const char* expected = std::getenv("KELDRAVINE_EXPECT_SECRET_SERVICE");
  return !(expected && std::string_view(expected) == "0");
}

class RecoveryWalk : public SecurityCommands {
 protected:
  RecoveryWalk() : SecurityCommands(/*real_keyring=*/true) {}

  void SetUp() override {
    SecurityCommands::SetUp();
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside a private D-Bus session";
    // The session is the one this run is meant for.
    const auto probe = encryption::secret_service_key_store().load(dir_.file("probe.db"));
    ASSERT_EQ(probe.has_value(), secret_service_expected()) << (probe ? "a secret service answers" : probe.error());
  }

  // Every seeded personal value as the commands answer it: clear text, or the stored text when
  // it does not open.
  std::map<std::string, std::string> values_read_back() {
    std::map<std::string, std::string> values;
    const auto entities = ok("get_entities", args({{"trustId", kTrustId}}));
    const std::pair<const char*, const char*> lists[] = {
        {"beneficiaries", "beneficiaries"}, {"trustees", "trustees"},
        {"grantors", "grantors"},           {"representatives", "representatives"},
        {"trust_protectors", "trust_protectors"}, {"assets", "assets"}};
    for (const auto& [list, table] : lists) {
      for (const auto& entity : entities.at(list)) {
        for (const auto& [key, value] : entity.items()) {
          if (value.is_string() && value.get<std::string>().find('.') != std::string::npos) {
            values[std::string(table) + "." + key] = value.get<std::string>();
          }
        }
      }
    }
    // The seeded version row is no full record (no created_at): its values are read as stored,
    // and opened with the key the unlock holds.
    const auto key = encryption::get_stored_db_key().value_or("");
    for (const auto& [name, value] : stored_personal_values(conn())) {
      if (name.starts_with("grantor_versions.")) {
        values[name] = encryption::decrypt_with_key_hex(key, value).value_or(value);
      }
    }
    release();
    values["trusts.tax_id"] = ok("get_trust_tax_id", args({{"trustId", kTrustId}})).get<std::string>();
    return values;
  }

  std::map<std::string, std::string> plain_values() {
    std::map<std::string, std::string> values;
    for (const auto& table : encryption::PERSONAL_COLUMNS) {
      for (const auto column : table.columns) values[plain_value(table.table, column)] = plain_value(table.table, column);
    }
    values["trusts.tax_id"] = std::string(kPlainTaxId);
    return values;
  }

  void expect_all_encrypted() {
    for (const auto& [name, value] : stored_personal_values(conn())) {
      EXPECT_TRUE(encryption::is_encrypted_data(value)) << name;
    }
    release();
  }

  // A new process that has forgotten its passphrase resets with `code`.
  void reset_in_new_process(const std::string& code, const std::string& new_passphrase) {
    restart();
    EXPECT_EQ(ok("get_lock_state").at("is_locked"), true);
    EXPECT_FALSE(encryption::is_unlocked());
    EXPECT_EQ(ok("reset_passphrase_with_recovery", args({{"recoveryCode", code}, {"newPassphrase", new_passphrase}})),
              "Passphrase reset successfully");
    // Unlocking again from a fresh start with the new passphrase opens every value.
    restart();
    ok("get_lock_state");
    EXPECT_EQ(ok("unlock_app", args({{"passphrase", new_passphrase}})).at("success"), true);
    EXPECT_EQ(values_read_back(), plain_values());
    expect_all_encrypted();
  }
};

TEST_F(RecoveryWalk, SetUpForgetRestartResetWithEachCodeOnce) {
  // Set-up as the screens run it: the passphrase, then the codes while still locked.
  EXPECT_EQ(ok("set_passphrase", args({{"passphrase", kPassphrase}})), "Passphrase set successfully");
  const auto codes = ok("get_recovery_codes").get<std::vector<std::string>>();
  ASSERT_EQ(codes.size(), 8u);
  // Until the first unlock the batch's recovery key exists in memory only, never in the file.
  const auto pending = encryption::pending_recovery_key();
  ASSERT_TRUE(pending);
  for (const auto& key : {encryption::hex_encode(*pending), encryption::base64_encode(*pending)}) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE instr(value, '" + key + "') > 0"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM recovery_codes WHERE instr(wrapped_recovery_key, '" + key + "') > 0"), 0);
  }
  seed_personal_rows(conn());
  release();
  ASSERT_EQ(ok("unlock_app", args({{"passphrase", kPassphrase}})).at("success"), true);
  EXPECT_FALSE(encryption::pending_recovery_key());
  EXPECT_EQ(values_read_back(), plain_values());
  expect_all_encrypted();
  EXPECT_EQ(setting("db_encryption_key"), std::nullopt);  // the key is never kept in the file

  // Forgotten: a new process resets with the fourth code.
  reset_in_new_process(codes[3], "after reset 3!");
  EXPECT_EQ(ok("verify_recovery_code", args({{"code", codes[3]}})), false);
  EXPECT_EQ(error("reset_passphrase_with_recovery", args({{"recoveryCode", codes[3]}, {"newPassphrase", "again 3!"}})),
            "Invalid or already used recovery code");

  // A change of passphrase keeps the remaining codes working.
  EXPECT_EQ(ok("change_passphrase", args({{"currentPassphrase", "after reset 3!"}, {"newPassphrase", "changed 9!"}})),
            "Passphrase changed successfully");

  // Every other code still works, once each, typed as a user may type it.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (i == 3) continue;
    SCOPED_TRACE("code " + std::to_string(i));
    std::string typed = codes[i];
    if (i % 2) {
      std::transform(typed.begin(), typed.end(), typed.begin(), [](unsigned char c) { return std::tolower(c); });
      std::erase(typed, '-');
    }
    reset_in_new_process(typed, "after reset " + std::to_string(i) + "!");
    EXPECT_EQ(ok("verify_recovery_code", args({{"code", codes[i]}})), false);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM recovery_codes WHERE consumed = 0"), 0);

  // The last passphrase is the one that opens; a new batch made while unlocked works at once.
  const auto fresh = ok("get_recovery_codes").get<std::vector<std::string>>();
  EXPECT_FALSE(encryption::pending_recovery_key());
  reset_in_new_process(fresh[0], "fresh batch 1!");
  EXPECT_EQ(error("reset_passphrase_with_recovery", args({{"recoveryCode", codes[0]}, {"newPassphrase", "old code 1!"}})),
            "Invalid or already used recovery code");
}

}  // namespace
}  // namespace keldravine::testing
