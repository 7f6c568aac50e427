/*
 * Keeps a process-wide list of database file paths behind a mutex and hands it out as a copy.
 */
#include "lib/protected_files.hpp"

#include <algorithm>
#include <mutex>

namespace keldravine::app {

namespace {

std::mutex files_mutex;
std::vector<std::string>& files() {
  static std::vector<std::string> paths;
  return paths;
}

}  // namespace

void protect_database_file(const std::string& path) {
  // An in-memory database or a `file:` URI is not a plain path, so it is not listed.
  if (path.empty() || path == ":memory:" || path.starts_with("file:")) return;
  std::lock_guard guard(files_mutex);
  auto& paths = files();
  if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}

std::vector<std::string> protected_database_files() {
  std::lock_guard guard(files_mutex);
  return files();
}

}  // namespace keldravine::app
