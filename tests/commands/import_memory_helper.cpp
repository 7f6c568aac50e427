// Imports one backup file into a database file and says what it cost, in a process of its own so
// that the peak of its resident memory belongs to the import alone.
//
//   keldravine-import-memory-helper DB BACKUP
//
// Prints "grown_kb N" (VmHWM after the import less VmHWM before it), "reply_bytes N" and then the
// reply itself on the last line. Exits 0 when the import answered, 1 when it failed.

#include <cstdio>
#include <fstream>
#include <string>

#include "app/dispatcher.hpp"
#include "base/json.hpp"
#include "base/logging.hpp"
#include "db/database.hpp"

using namespace keldravine;

namespace {

// The process's peak resident memory so far, in kB (0 when /proc does not say).
long peak_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  logging::install_from_environment();
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DB BACKUP\n", argv[0]);
    return 2;
  }
  auto opened = db::Database::open(argv[1]);
  if (!opened) {
    std::fprintf(stderr, "open: %s\n", opened.error().c_str());
    return 1;
  }
  dispatch::State state{opened->get()};
  const long before = peak_kb();
  const json::Value args = {{"backupPath", argv[2]}};
  auto reply = dispatch::dispatch(state, dispatch::Call{"import_full_backup", &args});
  const long after = peak_kb();
  if (!reply || !reply->ok) {
    std::fprintf(stderr, "import_full_backup failed: %s\n", reply ? reply->payload.c_str() : "no such command");
    return 1;
  }
  std::printf("grown_kb %ld\nreply_bytes %zu\n%s\n", after - before, reply->payload.size(), reply->payload.c_str());
  return 0;
}
