#pragma once

// Copies of the documents' files that travel with a full backup. Copies hold personal data, so
// they are private to the owner, and they are made so that neither a link nor a file copied onto
// itself can damage anything.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace keldravine::services {

// A name usable as one file inside a folder: not empty, not "." or "..", no "/" and no NUL.
bool is_plain_file_name(std::string_view name);

// The "documents" folder beside a backup file ("." stands in for a path without a parent).
std::filesystem::path backup_documents_folder(const std::string& backup_path);

enum class SourceLinks { follow, refuse };

// Copies a regular file whole to `target` (mode 0600): written to a temporary file in the target's
// folder and renamed over it, so a link at the target is replaced, never written through. With
// SourceLinks::refuse a source that is a symbolic link is refused. A source that already is the
// target is left as it is. The error is the operating system's text.
Status copy_private_file(const std::filesystem::path& source, const std::filesystem::path& target,
                         SourceLinks links);

}  // namespace keldravine::services
