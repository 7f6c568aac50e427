/*
 * Keeps database keys in the desktop's secret service, behind a replaceable set of three
 * functions. The public calls copy the current KeyStore under a mutex, run it outside the mutex
 * and turn its errors into a logged warning plus none or false. The built-in store checks for a
 * session bus, normalises the database path into the item's attribute and makes one blocking
 * libsecret call under a time limit. A separate sweep lists the items over D-Bus and clears those
 * whose database file is gone.
 */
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

#include "base/logging.hpp"

namespace keldravine::encryption {

namespace {

// Static because libsecret is handed a pointer to it. The null entry ends the attribute list. The
// three names must match the ones passed in the store, lookup and clear calls and in the search of
// item_databases, or items stored earlier are no longer found.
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

// Also covers a call that failed without setting an error, as secret_store may pass null here.
std::string error_text(GError* error) { return error && error->message ? error->message : "unknown error"; }

// Without a session bus GLib would autolaunch one on the X display, and the secret service it
// activates there can wait on a prompt nobody answers: such a desktop counts as having no keyring.
Status require_session_bus() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return {};
  // With no address set, the usual socket of a user session counts too: for a runtime folder of
  // /run/user/1000 that is /run/user/1000/bus. Only its presence and type are tested, not whether
  // anything answers on it.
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
    // Started in the constructor's body, when the mutex, the condition and done_ already exist;
    // the thread uses all three.
    watcher_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (!done_changed_.wait_for(lock, kCallLimit, [this] { return done_; })) g_cancellable_cancel(cancellable_);
    });
  }
  ~Deadline() {
    {
      // The flag is set under the mutex so that the watcher cannot miss it between testing it and
      // going to sleep. The order below matters as well: the watcher may still cancel until it is
      // joined, so the cancellable is released last.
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
  // Purely lexical: from /srv, "data/../app.db" becomes "/srv/app.db", while symbolic links are
  // not resolved, so a link and its target have separate items. If the absolute path cannot be
  // formed, the result is empty and the path is used as it was given.
  auto absolute = std::filesystem::absolute(std::filesystem::path(database_path), ignored);
  if (absolute.empty()) return std::string(database_path);
  return absolute.lexically_normal().string();
}

Status secret_store(std::string_view database_path, std::string_view key) {
  KEL_TRY_STATUS(require_session_bus());
  auto path = item_path(database_path);
  if (!path) return std::unexpected(path.error());
  // A string_view need not end in a null character, which the C call requires.
  const std::string secret(key);
  const std::string label = "Keldravine database key (" + *path + ")";
  GError* raw_error = nullptr;
  Deadline deadline;
  // The attributes are name and value pairs closed by nullptr. The temporary strings live until
  // the end of this full expression, which is long enough because the call is synchronous.
  const gboolean stored = secret_password_store_sync(
      key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), deadline.get(), &raw_error, "application",
      std::string(kApplicationId).c_str(), "key", std::string(kDbKeyName).c_str(), "database", path->c_str(), nullptr);
  // Takes ownership only now, because raw_error is filled in by the call above.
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
  // Null without an error means that no item matched. That is a success holding none, so callers
  // can tell it from a service that failed.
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

// The secret service is asked over D-Bus itself: the item objects that libsecret's searches make
// are never freed whole.
constexpr const char* kSecretsName = "org.freedesktop.secrets";

// The "database" attribute of one item.
std::optional<std::string> item_database(GDBusConnection* bus, const char* item_path, GCancellable* cancellable) {
  // A failed read yields none without a reason, so the caller skips this one item and goes on with
  // the others.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kSecretsName, item_path, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable, nullptr);
  if (!reply) return std::nullopt;
  GVariant* boxed = nullptr;
  g_variant_get(reply, "(v)", &boxed);
  std::optional<std::string> database;
  const gchar* value = nullptr;
  // "&s" lends a pointer into boxed instead of a copy, so the text must be copied into database
  // before boxed is released.
  if (g_variant_is_of_type(boxed, G_VARIANT_TYPE("a{ss}")) && g_variant_lookup(boxed, "database", "&s", &value)) {
    database = value;
  }
  g_variant_unref(boxed);
  g_variant_unref(reply);
  return database;
}

// The database paths of this application's items, locked ones included.
Result<std::vector<std::string>> item_databases() {
  // One limit of 20 seconds for the connection, the search and the reading of every item found.
  Deadline deadline;
  GError* raw_error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.get(), &raw_error);
  ErrorPtr error(raw_error);
  if (!bus) return fail(error_text(error.get()));
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&attributes, "{ss}", "application", std::string(kApplicationId).c_str());
  g_variant_builder_add(&attributes, "{ss}", "key", std::string(kDbKeyName).c_str());
  GVariant* reply = g_dbus_connection_call_sync(bus, kSecretsName, "/org/freedesktop/secrets",
                                                "org.freedesktop.Secret.Service", "SearchItems",
                                                g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, deadline.get(), &raw_error);
  // raw_error can be used a second time because it is still null after a successful connection.
  error.reset(raw_error);
  if (!reply) {
    g_object_unref(bus);
    return fail(error_text(error.get()));
  }
  std::vector<std::string> databases;
  GVariantIter* unlocked = nullptr;
  GVariantIter* locked = nullptr;
  g_variant_get(reply, "(aoao)", &unlocked, &locked);
  for (GVariantIter* paths : {unlocked, locked}) {
    const gchar* path = nullptr;
    // "&o" lends the path from the reply, which is why the reply is released only after both lists
    // are read.
    while (g_variant_iter_next(paths, "&o", &path)) {
      if (auto database = item_database(bus, path, deadline.get())) databases.push_back(std::move(*database));
    }
    g_variant_iter_free(paths);
  }
  g_variant_unref(reply);
  g_object_unref(bus);
  return databases;
}

// Collects the paths first and clears afterwards. Each clearing has its own time limit, and one
// that fails is left out of the count without stopping the sweep.
Result<int> secret_forget_missing() {
  KEL_TRY_STATUS(require_session_bus());
  const auto databases = KEL_TRY(item_databases());
  int removed = 0;
  for (const auto& database : databases) {
    struct stat info {};
    // Only a file that is surely gone: a folder that cannot be read right now keeps its key.
    if (!database.starts_with('/') || ::lstat(database.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
      continue;
    }
    if (secret_clear(database)) ++removed;
  }
  return removed;
}

// Guards custom_store and the store returned by current_store, which must be called with it held.
std::mutex store_mutex;
bool custom_store = false;
KeyStore& current_store() {
  static KeyStore store = secret_service_key_store();
  return store;
}

// A copy lets the slow call run without the mutex, so replacing the store meanwhile neither waits
// for that call nor pulls the functions away from under it.
KeyStore copy_store() {
  std::lock_guard guard(store_mutex);
  return current_store();
}

}  // namespace

KeyStore secret_service_key_store() { return KeyStore{secret_store, secret_load, secret_clear}; }

void set_key_store(KeyStore store) {
  std::lock_guard guard(store_mutex);
  // A store lacking one of its three functions counts as empty. The test comes before the move,
  // which would leave the functions in an unspecified state.
  custom_store = store.store && store.load && store.clear;
  current_store() = custom_store ? std::move(store) : secret_service_key_store();
}

Result<int> forget_keys_of_missing_databases() {
  {
    // Held just for the test and released before the sweep, which may block on D-Bus.
    std::lock_guard guard(store_mutex);
    if (custom_store) return 0;
  }
  return secret_forget_missing();
}

// None stands for both "no item" and "the keyring failed"; only the second leaves a warning.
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

// True also when there was nothing to remove, as the built-in store reports that as success.
bool clear_stored_db_key(std::string_view database_path) {
  auto cleared = copy_store().clear(database_path);
  if (!cleared) {
    logging::warn(logging::kCommands, "Could not remove the encryption key from the keyring: {}", cleared.error());
    return false;
  }
  return true;
}

}  // namespace keldravine::encryption
