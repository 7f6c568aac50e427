#include "base/protected_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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
  if (path.empty() || path == ":memory:" || path.starts_with("file:")) return;
  std::lock_guard guard(files_mutex);
  auto& paths = files();
  if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}

std::vector<std::string> protected_database_files() {
  std::lock_guard guard(files_mutex);
  auto& paths = files();
  // A file deleted since (a closed test database, say) needs no guard; its companions go with it.
  std::erase_if(paths, [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
  });
  return paths;
}

}  // namespace keldravine::app
