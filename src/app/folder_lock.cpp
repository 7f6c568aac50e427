/*
 * Holds a data folder for one process through an exclusive flock on a file inside it. take() opens
 * the file, tries the lock and returns the outcome as a state. The descriptor it keeps carries the
 * lock, which therefore lasts as long as the FolderLock that owns it. The last two functions word
 * and report a refused start.
 */
#include "app/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "app/setup.hpp"
#include "base/logging.hpp"

namespace keldravine::app {

FolderLock FolderLock::take(const std::filesystem::path& folder) {
  FolderLock lock;
  const std::string file = (folder / kFolderLockFileName).string();
  int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A folder that cannot be written still has one lock: a lock file made there before.
  if (descriptor < 0 && (errno == EACCES || errno == EROFS)) descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) return lock;
  int locked;
  do {
    locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // close() may overwrite errno, which is still needed to tell a folder held elsewhere from any
    // other failure.
    const int error = errno;
    ::close(descriptor);
    if (error == EWOULDBLOCK) lock.state_ = State::taken;
    return lock;
  }
  lock.descriptor_ = descriptor;
  lock.state_ = State::held;
  return lock;
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), state_(std::exchange(other.state_, State::unavailable)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    // The source is left at -1, so its destructor closes nothing and the lock stays with its new
    // owner.
    descriptor_ = std::exchange(other.descriptor_, -1);
    state_ = std::exchange(other.state_, State::unavailable);
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::string already_running_message(const std::filesystem::path& folder) {
  return "Keldravine is already running with this data folder: " + quoted_path(folder.string());
}

void report_already_running(const std::filesystem::path& folder) {
  const std::string message = already_running_message(folder);
  logging::error(logging::kLib, "{}", message);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}

}  // namespace keldravine::app
