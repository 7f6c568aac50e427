/*
 * Exercises FolderLock::take against temporary folders and checks which of three states comes
 * back: held, taken or unavailable. One test hands the lock between objects inside a single
 * process, another lets a forked child keep it while the parent probes. The last two cover a
 * folder that does not exist and the wording of the refusal.
 */
#include "app/folder_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.hpp"

namespace keldravine::app {
namespace {

using State = FolderLock::State;

TEST(FolderLock, OneHolderAtATimeUntilItLetsGo) {
  keldravine::testing::TempDir dir;
  {
    FolderLock first = FolderLock::take(dir.path());
    ASSERT_EQ(first.state(), State::held);
    // A second taker, even in the same process, is refused and does not wait.
    EXPECT_EQ(FolderLock::take(dir.path()).state(), State::taken);
    // The lock must survive the move: `moved` keeps it until the closing brace, and the emptied
    // `first` must not release it.
    FolderLock moved = std::move(first);
    EXPECT_EQ(FolderLock::take(dir.path()).state(), State::taken);
  }
  EXPECT_EQ(FolderLock::take(dir.path()).state(), State::held);
  struct stat status{};
  ASSERT_EQ(::stat(dir.file(std::string(kFolderLockFileName)).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(FolderLock, AProcessThatEndsReleasesTheFolderWithoutRunningAnything) {
  keldravine::testing::TempDir dir;
  // The child reports through `ready` and then waits on `finish`, so it still holds the lock while
  // the parent probes.
  int ready[2];
  int finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* held = new FolderLock(FolderLock::take(dir.path()));  // never destroyed: only the end releases it
    const char state = held->held() ? 'h' : 'n';
    (void)!::write(ready[1], &state, 1);
    char go;
    (void)!::read(finish[0], &go, 1);
    ::_exit(0);
  }
  char state = 0;
  ASSERT_EQ(::read(ready[0], &state, 1), 1);
  EXPECT_EQ(state, 'h');
  EXPECT_EQ(FolderLock::take(dir.path()).state(), State::taken);
  ASSERT_EQ(::write(finish[1], "x", 1), 1);
  int status = 0;
  // Reaping the child first guarantees that its descriptors are closed before the folder is taken
  // again.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(FolderLock::take(dir.path()).state(), State::held);
  for (int descriptor : {ready[0], ready[1], finish[0], finish[1]}) ::close(descriptor);
}

TEST(FolderLock, NoFolderYetIsNoAnswer) {
  keldravine::testing::TempDir dir;
  EXPECT_EQ(FolderLock::take(dir.path() / "not-made-yet").state(), State::unavailable);
}

TEST(FolderLock, TheRefusalNamesTheFolder) {
  EXPECT_EQ(already_running_message("/home/u/.local/share/com.keldravine.desktop"),
            "Keldravine is already running with this data folder: \"/home/u/.local/share/com.keldravine.desktop\"");
}

}  // namespace
}  // namespace keldravine::app
