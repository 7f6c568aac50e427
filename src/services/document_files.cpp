#include "services/document_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <set>
#include <system_error>
#include <vector>

#include "base/logging.hpp"

#include "base/uuid.hpp"
#include "services/output_file.hpp"

namespace keldravine::services {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

Status copy_contents(int from, AtomicFile& to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    if (got == 0) return {};
    KEL_TRY_STATUS(to.write(std::string_view(buffer.data(), static_cast<size_t>(got))));
  }
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
  // A NUL would cut the name short at the system call and name another file than the text says.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::filesystem::path backup_documents_folder(const std::string& backup_path) {
  std::filesystem::path path(backup_path);
  if (path.empty() || path == path.root_path()) return std::filesystem::path(".") / "documents";
  return path.parent_path() / "documents";
}

Status copy_private_file(const std::filesystem::path& source, const std::filesystem::path& target,
                         SourceLinks links) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the regular-file check below refuses it.
  const int open_flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == SourceLinks::refuse ? O_NOFOLLOW : 0);
  Fd input(::open(source.c_str(), open_flags));
  if (input.get() < 0) return fail(io_error_text(errno));
  struct stat source_info {};
  if (::fstat(input.get(), &source_info) != 0) return fail(io_error_text(errno));
  if (!S_ISREG(source_info.st_mode)) return fail("not a regular file");

  struct stat target_info {};
  if (::stat(target.c_str(), &target_info) == 0 && target_info.st_dev == source_info.st_dev &&
      target_info.st_ino == source_info.st_ino) {
    return {};  // copying a file onto itself would only truncate it
  }

  // Written beside the target and renamed over it: a link at the target is replaced, never
  // written through, and a failed copy leaves the file that was there.
  auto output = KEL_TRY(AtomicFile::create(target.string()));
  KEL_TRY_STATUS(copy_contents(input.get(), output));
  return output.commit();
}

namespace {

// The folder lists the names of the user's documents, whose copies only the user may read: a new
// one is the user's alone. One that is there already keeps its mode, since it may be the
// user's own folder of that name.
Status create_private_folder(const std::filesystem::path& folder) {
  std::error_code failed;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), failed);
  if (failed) return fail(io_error_text(failed.value()));
  if (::mkdir(folder.c_str(), 0700) == 0) return {};
  const int error = errno;
  struct stat info {};
  if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  return fail(io_error_text(error));
}

// A document the backup could not copy is logged and, whatever the log filter, also written to
// standard error as a plain line, so a backup run from a terminal always says which files it left out.
void warn_not_copied(const std::string& text) {
  logging::warn(logging::kCommands, "{}", text);
  std::fprintf(stderr, "Warning: %s\n", text.c_str());
}

}  // namespace

Result<std::vector<std::string>> copy_documents_beside(const std::vector<DocumentFile>& documents,
                                                      const std::string& backup_path) {
  std::vector<std::string> not_copied;
  if (documents.empty()) return not_copied;
  const auto folder = backup_documents_folder(backup_path);
  KEL_TRY_STATUS(create_private_folder(folder));

  std::set<std::string> names_taken;
  for (const auto& [source, name] : documents) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
      warn_not_copied("Document file not found, skipping: " + source);
      not_copied.push_back(source);
      continue;
    }
    if (!is_plain_file_name(name)) {
      warn_not_copied("Could not copy document " + source + ": the name '" + name + "' is not a plain file name");
      not_copied.push_back(source);
      continue;
    }
    // The folder holds one file per name; the first document of a name keeps it.
    if (!names_taken.insert(name).second) {
      warn_not_copied("Could not copy document " + source + ": another document of this backup is named '" + name +
                      "'");
      not_copied.push_back(source);
      continue;
    }
    if (auto copied = copy_private_file(source, folder / name, SourceLinks::follow); !copied) {
      warn_not_copied("Could not copy document " + source + ": " + static_cast<const std::string&>(copied.error()));
      not_copied.push_back(source);
    }
  }
  return not_copied;
}

std::string document_copy_name(const std::string& name, const std::string& original_path) {
  // A name with the extension added must still be one file of the folder.
  constexpr size_t kNameMax = 255;
  const std::string extension = std::filesystem::path(original_path).extension().string();
  if (!is_plain_file_name(name) || !is_plain_file_name(extension) || name.size() + extension.size() > kNameMax ||
      extension.size() < 2 || name.size() >= extension.size() &&
                                  std::equal(extension.rbegin(), extension.rend(), name.rbegin(), [](char a, char b) {
                                    return std::tolower(static_cast<unsigned char>(a)) ==
                                           std::tolower(static_cast<unsigned char>(b));
                                  })) {
    return name;
  }
  return name + extension;
}

Result<std::optional<std::filesystem::path>> copy_imported_document(const std::filesystem::path& folder,
                                                                    const std::string& name,
                                                                    const std::string& original_path,
                                                                    const std::string& new_id) {
  using Copy = std::optional<std::filesystem::path>;
  const std::string copy_name = document_copy_name(name, original_path);
  if (!is_plain_file_name(name) || !is_plain_file_name(copy_name)) return Copy{};
  struct stat info {};
  auto source = folder / copy_name;
  if (::lstat(source.c_str(), &info) != 0) {
    source = folder / name;
    if (::lstat(source.c_str(), &info) != 0) return Copy{};
  }
  // Copies go into the folder itself: one that is a link would put them wherever it points.
  struct stat folder_info {};
  if (::lstat(folder.c_str(), &folder_info) != 0 || !S_ISDIR(folder_info.st_mode)) {
    return fail("the documents folder is not a plain folder");
  }
  const auto target = folder / (new_id + "_" + copy_name);
  KEL_TRY_STATUS(copy_private_file(source, target, SourceLinks::refuse));
  return Copy{target};
}

}  // namespace keldravine::services
