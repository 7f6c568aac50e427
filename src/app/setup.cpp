#include "app/setup.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "encryption/keyring.hpp"
#include "app/app.hpp"
#include "base/logging.hpp"

namespace keldravine::app {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool is_absolute(const std::optional<std::string>& text) { return text && !text->empty() && text->front() == '/'; }

// The record for the log and the plain line for whoever watches standard error without a
// filter; both go out before the hook returns its error.
std::string report(std::string_view record_prefix, std::string_view line_prefix, std::string_view detail) {
  logging::error(logging::kLib, "{}{}", record_prefix, detail);
  std::string line = std::string(line_prefix) + std::string(detail);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return line;
}

// mkdir for every missing component, outermost first, the way a recursive create does it:
// try the directory itself, and only when its parent is missing create the parent first.
int make_directories(const fs::path& directory, mode_t mode) {
  if (directory.empty()) return 0;
  if (::mkdir(directory.c_str(), mode) == 0) return 0;
  int error = errno;
  if (error == ENOENT) {
    const fs::path parent = directory.parent_path();
    if (parent.empty() || parent == directory) return error;
    if (int parent_error = make_directories(parent, 0777); parent_error != 0) return parent_error;
    if (::mkdir(directory.c_str(), mode) == 0) return 0;
    error = errno;
  }
  struct stat status;
  if (::stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return 0;
  return error;
}

}  // namespace

Environment Environment::from_process() { return Environment{variable("XDG_DATA_HOME"), variable("HOME")}; }

Result<fs::path> resolve_data_dir(const Environment& environment) {
  fs::path base;
  if (is_absolute(environment.xdg_data_home)) {
    base = *environment.xdg_data_home;
  } else if (is_absolute(environment.home)) {
    base = fs::path(*environment.home) / ".local" / "share";
  } else {
    return fail("unknown path");
  }
  return base / kIdentifier;
}

Status create_data_dir(const fs::path& directory) {
  // Nobody else needs to read the database or the web view's storage.
  if (int error = make_directories(directory.lexically_normal(), 0700); error != 0) return fail(io_error_text(error));
  return {};
}

std::string quoted_path(std::string_view path) {
  std::string out = "\"";
  for (unsigned char c : path) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
          out += escaped;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

// A folder and a database that arrived by a copy (an installation moved by hand, an unpacked
// archive) keep the copy's modes, often 0755 and 0644, which let every local user read the file.
// Each start makes them the user's alone again, with a journal left beside the file. A change
// the system refuses (another owner, a read-only disk) is logged and left: opening the file says
// whether it can be used at all.
void keep_private(const fs::path& directory) {
  auto restrict_to_owner = [](const fs::path& path, mode_t mode) {
    if (::chmod(path.c_str(), mode) == 0) return;
    const int error = errno;
    if (error == ENOENT) return;
    logging::warn(logging::kLib, "Could not make {} private: {}", quoted_path(path.string()), io_error_text(error));
  };
  restrict_to_owner(directory, 0700);
  const std::string database = (directory / kDatabaseFileName).string();
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) restrict_to_owner(database + suffix, 0600);
}

Status open_in_data_dir(const fs::path& directory, SharedState& shared) {
  if (auto created = create_data_dir(directory); !created) {
    return fail(report("Failed to create app data dir: ", "Failed to create app data dir: ", created.error()));
  }
  keep_private(directory);
  const std::string path = (directory / kDatabaseFileName).string();
  logging::info(logging::kLib, "Database path: {}", quoted_path(path));
  auto database = db::Database::open(path);
  if (!database) {
    return fail(report("Failed to initialize database: ", "Database initialization failed: ", database.error()));
  }
  // Keys of database files deleted since (old data folders, test runs) would pile up for good.
  if (auto forgotten = encryption::forget_keys_of_missing_databases(); forgotten && *forgotten > 0) {
    logging::info(logging::kLib, "Removed {} keyring item(s) of database files that no longer exist", *forgotten);
  }
  // Registered once; a second registration would keep the first.
  if (!shared.database) {
    shared.data_dir = directory;
    shared.database = std::move(*database);
    shared.dispatch.database = shared.database.get();
  }
  logging::info(logging::kLib, "Keldravine initialized successfully");
  return {};
}

Status run_setup_hook(const Environment& environment, SharedState& shared) {
  auto directory = resolve_data_dir(environment);
  if (!directory) {
    return fail(report("Failed to get app data dir: ", "Failed to get app data dir: ", directory.error()));
  }
  return open_in_data_dir(*directory, shared);
}

std::string setup_failure_message(std::string_view hook_error) {
  return "Failed to set up app: error in the set-up hook: " + std::string(hook_error);
}

}  // namespace keldravine::app
