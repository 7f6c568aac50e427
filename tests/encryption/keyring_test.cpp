// The keyring layer where no secret service can be reached (the real service is exercised by
// tests/commands/security_keyring_test.cpp inside its own session).

#include "encryption/keyring.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/security_support.hpp"

namespace keldravine::encryption {
namespace {

// Puts an environment variable back when the scope ends, also when an ASSERT leaves the test
// early. A variable that was not set is removed again and not left empty.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    // The text is copied because a later setenv or unsetenv may invalidate the pointer from
    // getenv.
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~SavedVariable() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name has to outlive the object, as a literal does.
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(Keyring, WithoutASessionBusNothingIsLaunchedAndTheKeyCountsAsMissing) {
  SavedVariable address("DBUS_SESSION_BUS_ADDRESS");
  // Both variables are changed, since a bus client may otherwise find the session bus through a
  // socket in the runtime directory.
  SavedVariable runtime("XDG_RUNTIME_DIR");
  testing::TempDir empty_runtime;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", empty_runtime.path().c_str(), 1);

  const auto store = secret_service_key_store();
  const auto loaded = store.load("/tmp/keldravine.db");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "no D-Bus session bus");
  EXPECT_FALSE(store.store("/tmp/keldravine.db", std::string(64, 'a')));
  EXPECT_FALSE(store.clear("/tmp/keldravine.db"));

  // The sink goes in after the direct store calls, so it collects only what the two wrappers below
  // log.
  auto sink = std::make_shared<testing::CapturingSink>();
  logging::install("warn", sink);
  // The wrapper turns the error into none and a log line, so its caller cannot tell an unreachable
  // keyring from a missing key.
  EXPECT_EQ(load_stored_db_key("/tmp/keldravine.db"), std::nullopt);
  EXPECT_FALSE(store_db_key("/tmp/keldravine.db", std::string(64, 'a')));
  EXPECT_EQ(sink->texts(), (std::vector<std::string>{
                               "keldravine_lib::commands] Could not read the encryption key from the keyring: no D-Bus "
                               "session bus",
                               "keldravine_lib::commands] Could not store the encryption key in the keyring: no D-Bus "
                               "session bus",
                           }));
  logging::install("off", sink);
}

}  // namespace
}  // namespace keldravine::encryption
