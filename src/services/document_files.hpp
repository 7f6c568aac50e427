#pragma once

// Copies of the documents' files that travel with a full backup. Copies hold personal data, so
// they are private to the owner, and they are made so that neither a link nor a file copied onto
// itself can damage anything.

#include <filesystem>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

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

// A document a backup lists: the file it names and the document's name.
struct DocumentFile {
  std::string source;
  std::string name;
};

// Copies each document's file into the "documents" folder beside the backup, one file per name
// (the first document of a name keeps it); answers the source paths of the files that could not
// be copied, each also warned about through the logger.
Result<std::vector<std::string>> copy_documents_beside(const std::vector<DocumentFile>& documents,
                                                      const std::string& backup_path);

// The file name a document's copy has in a backup's folder: its name, with the extension of the
// file it was made from added when the name lacks it, so that the desktop opens the copy with the
// right program ("Grant Deed" from "/d/deed.pdf" is "Grant Deed.pdf").
std::string document_copy_name(const std::string& name, const std::string& original_path);

// The private copy an import makes of a document's file in the backup's `folder`, under the new
// id: `folder`/<new_id>_<copy name>, from the file of the copy name there, or from the file of the
// bare name that backups made before copies kept their extension. None when the folder holds
// neither (or the name is no plain file name); the error says why a copy failed.
Result<std::optional<std::filesystem::path>> copy_imported_document(const std::filesystem::path& folder,
                                                                    const std::string& name,
                                                                    const std::string& original_path,
                                                                    const std::string& new_id);

}  // namespace keldravine::services
