#include "services/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace keldravine::services {

namespace {

constexpr size_t kBufferSize = 8192;

// Owns a descriptor opened for writing; closing reports a deferred write error.
class OutputFd {
 public:
  static Result<OutputFd> create(const std::string& path, bool owner_only = false) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, owner_only ? 0600 : 0666);
    if (fd < 0) return fail(io_error_text(errno));
    // A file that existed before keeps its old mode through O_CREAT; personal data must not.
    if (owner_only && ::fchmod(fd, 0600) != 0) {
      const int error = errno;
      ::close(fd);
      return fail(io_error_text(error));
    }
    return OutputFd(fd);
  }
  OutputFd(OutputFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OutputFd& operator=(OutputFd&&) = delete;
  ~OutputFd() {
    if (fd_ >= 0) ::close(fd_);
  }

  Status write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return fail(io_error_text(errno));
      }
      bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
  }

  Status close() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return fail(io_error_text(errno));
    return {};
  }

 private:
  explicit OutputFd(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace

Status write_file_once(const std::string& path, std::string_view bytes) {
  auto file = KEL_TRY(OutputFd::create(path));
  KEL_TRY_STATUS(file.write_all(bytes));
  return file.close();
}

Status write_private_file_once(const std::string& path, std::string_view bytes) {
  auto file = KEL_TRY(OutputFd::create(path, true));
  KEL_TRY_STATUS(file.write_all(bytes));
  return file.close();
}

Status write_file_buffered(const std::string& path, std::string_view bytes) {
  auto file = KEL_TRY(OutputFd::create(path));
  while (!bytes.empty()) {
    size_t chunk = std::min(bytes.size(), kBufferSize);
    KEL_TRY_STATUS(file.write_all(bytes.substr(0, chunk)));
    bytes.remove_prefix(chunk);
  }
  return file.close();
}

}  // namespace keldravine::services
