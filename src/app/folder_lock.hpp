#pragma once

// One process per data folder. Two processes on one database file seal values under keys that
// no passphrase gives once one of them changes the passphrase, and overwrite each other's clause
// configuration: each start holds an exclusive lock on a file in the folder for the process's
// life, and a start that finds it held goes no further. The window and scripts/bridge take the
// same lock; the system releases it when the process ends, however it ends.

#include <filesystem>
#include <string>
#include <string_view>

namespace keldravine::app {

inline constexpr std::string_view kFolderLockFileName = "keldravine.lock";

class FolderLock {
 public:
  enum class State {
    held,         // this process holds the folder
    taken,        // another process holds it
    unavailable,  // no lock file can be opened there (no folder yet, a read-only folder)
  };

  // Tries once and never waits. The lock file is made 0600 when it is missing.
  static FolderLock take(const std::filesystem::path& folder);

  FolderLock() = default;
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  State state() const { return state_; }
  bool held() const { return state_ == State::held; }
  bool taken() const { return state_ == State::taken; }

 private:
  int descriptor_ = -1;
  State state_ = State::unavailable;
};

// The words of a start refused because another process holds the folder.
std::string already_running_message(const std::filesystem::path& folder);

// The refused start's error record and its plain line on standard error, which a terminal shows
// whatever the filter; the caller then ends the process with kAlreadyRunningStatus.
void report_already_running(const std::filesystem::path& folder);

inline constexpr int kAlreadyRunningStatus = 1;

}  // namespace keldravine::app
