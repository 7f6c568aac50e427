#pragma once

// The database files of this process, which no command may write over: an export pointed at
// the live database by a wrong pick in a save dialog would destroy every record.

#include <string>
#include <vector>

namespace keldravine::app {

// Remembers an opened database file (its -wal, -shm and -journal files go with it). In-memory
// databases are ignored.
void protect_database_file(const std::string& path);

// The remembered files that still exist.
std::vector<std::string> protected_database_files();

}  // namespace keldravine::app
