// The database key kept sealed under the passphrase: written at set-up, moved with a change or a
// reset, and made once at the unlock of a file that has none.

#include <gtest/gtest.h>

#include "commands/security_support.hpp"
#include "encryption/key_wrap.hpp"

namespace keldravine::testing {
namespace {

constexpr std::string_view kPassphrase = "first pass 1!";
constexpr std::string_view kNewPassphrase = "second pass 2!";
constexpr std::string_view kResetPassphrase = "third pass 3!";

class PassphraseWrap : public SecurityCommands {
 protected:
  // The key the stored wrap gives for this passphrase; none when there is no wrap or it does not open.
  std::optional<std::string> wrapped_key(std::string_view passphrase) {
    const auto text = setting("db_key_under_passphrase");
    if (!text) return std::nullopt;
    const auto wrap = encryption::passphrase_wrap_from(json::Value::parse(*text));
    EXPECT_TRUE(wrap) << *text;
    if (!wrap) return std::nullopt;
    EXPECT_EQ(wrap->iterations, 100000);
    auto key = encryption::open_key_under_passphrase(passphrase, *wrap);
    return key ? std::optional<std::string>(std::string(key->view())) : std::nullopt;
  }
  std::string held_key() { return std::string(encryption::get_stored_db_key().value().view()); }
};

TEST_F(PassphraseWrap, FollowsThePassphraseThroughSetUpChangeAndReset) {
  ok("set_passphrase", args({{"passphrase", kPassphrase}}));
  const auto codes = ok("get_recovery_codes").get<std::vector<std::string>>();
  const auto at_set_up = wrapped_key(kPassphrase);
  ASSERT_TRUE(at_set_up);
  ASSERT_EQ(ok("unlock_app", args({{"passphrase", kPassphrase}}))["success"], true);
  EXPECT_EQ(at_set_up, held_key());
  const auto first_salt = json::Value::parse(*setting("db_key_under_passphrase"))["salt"];
  // Its own salt, not the one the key is derived with.
  EXPECT_NE(first_salt, setting("passphrase_hash")->substr(0, setting("passphrase_hash")->find(':')));

  ok("change_passphrase", args({{"currentPassphrase", kPassphrase}, {"newPassphrase", kNewPassphrase}}));
  EXPECT_EQ(wrapped_key(kNewPassphrase), held_key());
  EXPECT_FALSE(wrapped_key(kPassphrase));
  EXPECT_NE(json::Value::parse(*setting("db_key_under_passphrase"))["salt"], first_salt);

  // A refused change leaves it alone.
  const auto before = setting("db_key_under_passphrase");
  error("change_passphrase", args({{"currentPassphrase", kPassphrase}, {"newPassphrase", kResetPassphrase}}));
  EXPECT_EQ(setting("db_key_under_passphrase"), before);

  ok("reset_passphrase_with_recovery", args({{"recoveryCode", codes.at(0)}, {"newPassphrase", kResetPassphrase}}));
  EXPECT_EQ(wrapped_key(kResetPassphrase), held_key());
  EXPECT_FALSE(wrapped_key(kNewPassphrase));
}

// A file set up before the wrap existed gets one at its next unlock, and only then.
TEST_F(PassphraseWrap, IsMadeOnceAtTheUnlockOfAFileWithout) {
  ok("set_passphrase", args({{"passphrase", kPassphrase}}));
  sql("DELETE FROM settings WHERE key = 'db_key_under_passphrase'");
  restart();
  ok("get_lock_state");
  EXPECT_EQ(ok("unlock_app", args({{"passphrase", "wrong pass 9!"}}))["success"], false);
  EXPECT_FALSE(setting("db_key_under_passphrase"));
  ASSERT_EQ(ok("unlock_app", args({{"passphrase", kPassphrase}}))["success"], true);
  EXPECT_EQ(wrapped_key(kPassphrase), held_key());
  const auto made = setting("db_key_under_passphrase");

  restart();
  ok("get_lock_state");
  ASSERT_EQ(ok("unlock_app", args({{"passphrase", kPassphrase}}))["success"], true);
  EXPECT_EQ(setting("db_key_under_passphrase"), made);
}

}  // namespace
}  // namespace keldravine::testing
