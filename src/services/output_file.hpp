#pragma once

// Writing the files the user exports. Both forms create the file or truncate an existing one;
// failures carry the operating system's wording, e.g. "No such file or directory (os error 2)".

#include <string>
#include <string_view>

#include "lib/io_error.hpp"
#include "lib/result.hpp"

namespace keldravine::services {

using keldravine::io_error_text;

// The whole content in one write call (a short write is continued, an interrupted one retried).
Status write_file_once(const std::string& path, std::string_view bytes);

// As write_file_once, for files that hold personal data: readable by the owner only (mode 0600),
// also when an existing file is replaced.
Status write_private_file_once(const std::string& path, std::string_view bytes);

// The content through an 8,192-byte buffer, as the PDF and DOCX writers hand it over.
Status write_file_buffered(const std::string& path, std::string_view bytes);

}  // namespace keldravine::services
