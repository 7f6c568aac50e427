#pragma once

// Writing the files the user exports. Every file is written whole to a temporary file in the
// target's folder, synced, and only then renamed over the target: a failed write (a full disk,
// a file-size limit) leaves whatever was at the path as it was, and no partial file behind.
// Every file is readable by its owner only (mode 0600): they hold the trusts' personal data.
// Failures carry the operating system's wording, e.g. "No such file or directory (os error 2)".

#include <string>
#include <string_view>

#include "base/io_error.hpp"
#include "base/result.hpp"

namespace keldravine::services {

using keldravine::io_error_text;

inline constexpr std::string_view kRefuseDatabase = "Refusing to overwrite the application's database";
inline constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";

// Whether a command may write a file at `path`: not a name cut short by a NUL, and not the
// open database or one of its companion files (by name, or by device and inode through a link).
Status check_output_path(std::string_view path);

// A file being written: a private temporary file beside the target until commit() renames it
// over the target. Dropped without commit, the temporary file is removed.
class AtomicFile {
 public:
  static Result<AtomicFile> create(std::string_view target);
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  ~AtomicFile();

  // The whole text (a short write is continued, an interrupted one retried).
  Status write(std::string_view bytes);
  // Flushes to the disk, then replaces the target.
  Status commit();

 private:
  AtomicFile(int fd, std::string temporary, std::string target);
  int fd_;
  std::string temporary_;
  std::string target_;
};

// The whole content in one write call.
Status write_file_once(std::string_view path, std::string_view bytes);

// The same; kept as the name the personal-data exports call.
Status write_private_file_once(std::string_view path, std::string_view bytes);

// The content through an 8,192-byte buffer, as the PDF and DOCX writers hand it over.
Status write_file_buffered(std::string_view path, std::string_view bytes);

}  // namespace keldravine::services
