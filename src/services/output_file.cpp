#include "services/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/logging.hpp"
#include "base/protected_files.hpp"
#include "base/uuid.hpp"

namespace keldravine::services {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBufferSize = 8192;
constexpr std::string_view kCompanions[] = {"", "-wal", "-shm", "-journal"};

// The path with every existing link resolved; a missing tail is kept as written.
fs::path resolved(const fs::path& path) {
  std::error_code ignored;
  auto result = fs::weakly_canonical(fs::absolute(path, ignored), ignored);
  return result.empty() ? path.lexically_normal() : result;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

fs::path folder_of(std::string_view target) {
  auto parent = fs::path(target).parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

}  // namespace

Status check_output_path(std::string_view path) {
  // The system call would stop at the NUL and write a file of another name than the text says.
  if (path.find('\0') != std::string_view::npos) return fail(std::string(kNulInPath));
  const auto databases = app::protected_database_files();
  if (databases.empty()) return {};

  const fs::path target(path);
  std::vector<fs::path> names = {resolved(target)};
  // A link that points at a companion file not made yet (a journal) resolves only by its text.
  std::error_code error;
  if (fs::is_symlink(target, error)) {
    auto pointed = fs::read_symlink(target, error);
    if (!error) names.push_back(resolved(pointed.is_absolute() ? pointed : target.parent_path() / pointed));
  }
  struct stat target_info {};
  const bool target_exists = ::stat(std::string(path).c_str(), &target_info) == 0;

  for (const auto& database : databases) {
    const auto database_name = resolved(database);
    for (auto suffix : kCompanions) {
      const fs::path companion = database_name.string() + std::string(suffix);
      for (const auto& name : names) {
        if (name == companion) return fail(std::string(kRefuseDatabase));
      }
      struct stat companion_info {};
      if (target_exists && ::stat(companion.c_str(), &companion_info) == 0 && same_file(target_info, companion_info)) {
        return fail(std::string(kRefuseDatabase));
      }
    }
  }
  return {};
}

Result<AtomicFile> AtomicFile::create(std::string_view target) {
  KEL_TRY_STATUS(check_output_path(target));
  // Not named after the target: a long name that fits the folder must not overflow as a temporary one.
  const auto temporary = (folder_of(target) / (".keldravine-" + new_uuid_v4() + ".tmp")).string();
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(io_error_text(errno));
  return AtomicFile(fd, temporary, std::string(target));
}

AtomicFile::AtomicFile(int fd, std::string temporary, std::string target)
    : fd_(fd), temporary_(std::move(temporary)), target_(std::move(target)) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(other.fd_), temporary_(std::move(other.temporary_)), target_(std::move(other.target_)) {
  other.fd_ = -1;
  other.temporary_.clear();
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

Status AtomicFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

Status AtomicFile::commit() {
  // Some file systems report a full disk only when the data is flushed or the file closed.
  if (::fsync(fd_) != 0) return fail(io_error_text(errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return fail(io_error_text(errno));
  // The check again, right before the target is replaced: the path may have become a link since.
  KEL_TRY_STATUS(check_output_path(target_));
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(io_error_text(errno));
  temporary_.clear();
  // The new name itself survives a crash only once the folder is synced; the file is complete
  // either way, so a folder that cannot be synced is no failure.
  if (const int folder = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    if (::fsync(folder) != 0) {
      logging::debug(logging::kLib, "syncing the folder of {} failed: {}", target_, io_error_text(errno));
    }
    ::close(folder);
  }
  return {};
}

Status write_file_once(std::string_view path, std::string_view bytes) {
  auto file = KEL_TRY(AtomicFile::create(path));
  KEL_TRY_STATUS(file.write(bytes));
  return file.commit();
}

Status write_private_file_once(std::string_view path, std::string_view bytes) { return write_file_once(path, bytes); }

Status write_file_buffered(std::string_view path, std::string_view bytes) {
  auto file = KEL_TRY(AtomicFile::create(path));
  while (!bytes.empty()) {
    const size_t chunk = std::min(bytes.size(), kBufferSize);
    KEL_TRY_STATUS(file.write(bytes.substr(0, chunk)));
    bytes.remove_prefix(chunk);
  }
  return file.commit();
}

}  // namespace keldravine::services
