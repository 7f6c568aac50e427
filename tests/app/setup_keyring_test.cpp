// The start-up against a real secret service: it runs inside tests/support/with_keyring (a private
// D-Bus session with its own gnome-keyring).

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <filesystem>
#include <fstream>

#include "encryption/keyring.hpp"
#include "app/app.hpp"
#include "app/setup.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::app {
namespace {

namespace fs = std::filesystem;

// An item of the same kind that another program stored: not ours to remove.
const SecretSchema* foreign_schema() {
  // Static, because callers keep only a pointer to it. The entry with a null name ends the
  // attribute list, and the values after the list fill the reserved members of the struct.
  static const SecretSchema schema = {
      "com.keldravine.desktop.DatabaseKey",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"database", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

bool foreign_item_exists(const std::string& database) {
  // All three attributes must match, so an item stored for the same database under another
  // application value does not count.
  gchar* secret = secret_password_lookup_sync(foreign_schema(), nullptr, nullptr, "application", "org.example.other",
                                              "key", "db_encryption_key", "database", database.c_str(), nullptr);
  const bool found = secret != nullptr;
  // The caller owns the looked-up string and must give it back through secret_password_free, which
  // also clears it.
  if (secret) secret_password_free(secret);
  return found;
}

TEST(StartUpKeyring, RemovesTheKeysOfDatabaseFilesThatAreGoneAndKeepsTheRest) {
  encryption::set_key_store({});
  testing::TempDir dir;
  const auto kept = dir.file("kept.db");
  // Only this database exists as a file. The second path is missing from an existing folder and
  // the third has no folder at all, so both ways of being gone are covered.
  std::ofstream(kept) << "x";
  const auto deleted = dir.file("deleted.db");
  const auto in_removed_folder = (dir.path() / "old-data" / "keldravine.db").string();
  for (const auto& path : {kept, deleted, in_removed_folder}) {
    // The key text contains its path, so a mix-up between entries shows as a wrong value below.
    ASSERT_TRUE(encryption::store_db_key(path, "key of " + path)) << path;
  }
  // This item carries the path of a missing database too, so a clean-up that matched on the path
  // alone would remove it and fail the check further down.
  ASSERT_TRUE(secret_password_store_sync(foreign_schema(), SECRET_COLLECTION_DEFAULT, "other", "secret", nullptr,
                                         nullptr, "application", "org.example.other", "key", "db_encryption_key",
                                         "database", deleted.c_str(), nullptr));

  SharedState shared;
  const auto data_dir = dir.path() / "app";
  // Nothing else runs between storing the keys and checking them, so the removal is the work of
  // this call.
  ASSERT_TRUE(open_in_data_dir(data_dir, shared));

  EXPECT_EQ(encryption::load_stored_db_key(kept), "key of " + kept);
  EXPECT_EQ(encryption::load_stored_db_key(deleted), std::nullopt);
  EXPECT_EQ(encryption::load_stored_db_key(in_removed_folder), std::nullopt);
  EXPECT_TRUE(foreign_item_exists(deleted));
  // The database just opened keeps its key, and a later start finds nothing more to remove.
  const auto own = (data_dir / std::string(kDatabaseFileName)).string();
  ASSERT_TRUE(encryption::store_db_key(own, "own key"));
  // Zero although the foreign item still names a missing file: it is neither removed nor counted.
  EXPECT_EQ(encryption::forget_keys_of_missing_databases(), 0);
  EXPECT_EQ(encryption::load_stored_db_key(own), "own key");
  EXPECT_EQ(shared.dispatch.database->path(), own);

  // The secret service does not go away with the temporary directory, so the remaining items are
  // removed by hand.
  for (const auto& path : {kept, own}) encryption::clear_stored_db_key(path);
  secret_password_clear_sync(foreign_schema(), nullptr, nullptr, "application", "org.example.other", "key",
                             "db_encryption_key", "database", deleted.c_str(), nullptr);
}

}  // namespace
}  // namespace keldravine::app
