#include "encryption/keyring.hpp"

#include <libsecret/secret.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/logging.hpp"

namespace keldravine::encryption {

namespace {

const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "com.keldravine.desktop.DatabaseKey",
      SECRET_SCHEMA_NONE,
      {
          {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"database", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

struct FreeError {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, FreeError>;

std::string error_text(GError* error) { return error && error->message ? error->message : "unknown error"; }

// Without a session bus GLib would autolaunch one on the X display, and the secret service it
// activates there can wait on a prompt nobody answers: such a desktop counts as having no keyring.
Status require_session_bus() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return {};
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    struct stat info {};
    const std::string socket = std::string(runtime) + "/bus";
    if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return {};
  }
  return fail("no D-Bus session bus");
}

// A call that takes longer than this is given up (a keyring waiting on a prompt must not freeze
// the window for good); the command then goes on as without a keyring.
constexpr auto kCallLimit = std::chrono::seconds(20);

// Cancels the calls made with `get()` once the limit has passed.
class Deadline {
 public:
  Deadline() : cancellable_(g_cancellable_new()) {
    watcher_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (!done_changed_.wait_for(lock, kCallLimit, [this] { return done_; })) g_cancellable_cancel(cancellable_);
    });
  }
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_one();
    watcher_.join();
    g_object_unref(cancellable_);
  }
  GCancellable* get() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread watcher_;
};

// The item names the file as an absolute path, so two spellings of one path meet one item.
Result<std::string> item_path(std::string_view database_path) {
  if (database_path.empty()) return fail("the database has no file path");
  std::error_code ignored;
  auto absolute = std::filesystem::absolute(std::filesystem::path(database_path), ignored);
  if (absolute.empty()) return std::string(database_path);
  return absolute.lexically_normal().string();
}

Status secret_store(std::string_view database_path, std::string_view key) {
  KEL_TRY_STATUS(require_session_bus());
  auto path = item_path(database_path);
  if (!path) return std::unexpected(path.error());
  const std::string secret(key);
  const std::string label = "Keldravine database key (" + *path + ")";
  GError* raw_error = nullptr;
  Deadline deadline;
  const gboolean stored = secret_password_store_sync(
      key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), deadline.get(), &raw_error, "application",
      std::string(kApplicationId).c_str(), "key", std::string(kDbKeyName).c_str(), "database", path->c_str(), nullptr);
  ErrorPtr error(raw_error);
  if (!stored || error) return fail(error_text(error.get()));
  return {};
}

Result<std::optional<std::string>> secret_load(std::string_view database_path) {
  KEL_TRY_STATUS(require_session_bus());
  auto path = item_path(database_path);
  if (!path) return std::unexpected(path.error());
  GError* raw_error = nullptr;
  Deadline deadline;
  gchar* secret = secret_password_lookup_sync(key_schema(), deadline.get(), &raw_error, "application",
                                              std::string(kApplicationId).c_str(), "key",
                                              std::string(kDbKeyName).c_str(), "database", path->c_str(), nullptr);
  ErrorPtr error(raw_error);
  if (error) {
    if (secret) secret_password_free(secret);
    return fail(error_text(error.get()));
  }
  if (!secret) return std::optional<std::string>{};
  std::optional<std::string> key(secret);
  secret_password_free(secret);  // wipes the copy libsecret handed out
  return key;
}

Status secret_clear(std::string_view database_path) {
  KEL_TRY_STATUS(require_session_bus());
  auto path = item_path(database_path);
  if (!path) return std::unexpected(path.error());
  GError* raw_error = nullptr;
  Deadline deadline;
  secret_password_clear_sync(key_schema(), deadline.get(), &raw_error, "application", std::string(kApplicationId).c_str(),
                             "key", std::string(kDbKeyName).c_str(), "database", path->c_str(), nullptr);
  ErrorPtr error(raw_error);
  if (error) return fail(error_text(error.get()));  // FALSE without an error: there was no item
  return {};
}

Result<int> secret_forget_missing() {
  KEL_TRY_STATUS(require_session_bus());
  GError* raw_error = nullptr;
  Deadline deadline;
  GList* items = secret_password_search_sync(key_schema(), SECRET_SEARCH_ALL, deadline.get(), &raw_error,
                                             "application", std::string(kApplicationId).c_str(), "key",
                                             std::string(kDbKeyName).c_str(), nullptr);
  ErrorPtr error(raw_error);
  if (error) {
    g_list_free_full(items, g_object_unref);
    return fail(error_text(error.get()));
  }
  std::vector<std::string> gone;
  for (GList* item = items; item != nullptr; item = item->next) {
    GHashTable* attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(item->data));
    const auto* database = attributes ? static_cast<const char*>(g_hash_table_lookup(attributes, "database")) : nullptr;
    struct stat info {};
    // Only a file that is surely gone: a folder that cannot be read right now keeps its key.
    if (database != nullptr && database[0] == '/' && ::lstat(database, &info) != 0 &&
        (errno == ENOENT || errno == ENOTDIR)) {
      gone.emplace_back(database);
    }
    if (attributes) g_hash_table_unref(attributes);
  }
  g_list_free_full(items, g_object_unref);
  int removed = 0;
  for (const auto& database : gone) {
    if (secret_clear(database)) ++removed;
  }
  return removed;
}

std::mutex store_mutex;
bool custom_store = false;
KeyStore& current_store() {
  static KeyStore store = secret_service_key_store();
  return store;
}

KeyStore copy_store() {
  std::lock_guard guard(store_mutex);
  return current_store();
}

}  // namespace

KeyStore secret_service_key_store() { return KeyStore{secret_store, secret_load, secret_clear}; }

void set_key_store(KeyStore store) {
  std::lock_guard guard(store_mutex);
  custom_store = store.store && store.load && store.clear;
  current_store() = custom_store ? std::move(store) : secret_service_key_store();
}

Result<int> forget_keys_of_missing_databases() {
  {
    std::lock_guard guard(store_mutex);
    if (custom_store) return 0;
  }
  return secret_forget_missing();
}

std::optional<std::string> load_stored_db_key(std::string_view database_path) {
  auto loaded = copy_store().load(database_path);
  if (!loaded) {
    logging::warn(logging::kCommands, "Could not read the encryption key from the keyring: {}", loaded.error());
    return std::nullopt;
  }
  return std::move(*loaded);
}

bool store_db_key(std::string_view database_path, std::string_view key) {
  auto stored = copy_store().store(database_path, key);
  if (!stored) {
    logging::warn(logging::kCommands, "Could not store the encryption key in the keyring: {}", stored.error());
    return false;
  }
  return true;
}

bool clear_stored_db_key(std::string_view database_path) {
  auto cleared = copy_store().clear(database_path);
  if (!cleared) {
    logging::warn(logging::kCommands, "Could not remove the encryption key from the keyring: {}", cleared.error());
    return false;
  }
  return true;
}

}  // namespace keldravine::encryption
