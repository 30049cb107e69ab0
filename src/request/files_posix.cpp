/*
 * Implements files.h with POSIX calls. Each opened descriptor lives in a Descriptor, so it is
 * closed on every exit path, and its explicit Close() lets writers report an error that appears
 * only at close. Opens and writes restart after EINTR, and each failure becomes a
 * std::system_error carrying errno and the path. ReplaceFileContent writes a temporary file beside
 * the target, syncs it and renames it over the target.
 */
#include "request/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kivo {

namespace fs = std::filesystem;

namespace {

// The message names the action and the quoted path; std::system_error adds the error code's own
// text.
[[noreturn]] void ThrowFileError(int error, std::string_view action, const fs::path& path) {
  throw std::system_error(error, std::generic_category(), std::string(action) + " \"" + path.string() + "\"");
}

// Owns one descriptor; Close() reports the error that a deferred write may surface only there.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Clearing fd_ keeps the destructor from closing the same number again, which could by then
  // belong to another open file.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int OpenRetrying(const fs::path& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started later by exec.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes every byte, resuming after partial writes and interruptions; returns 0 or the error.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may take fewer bytes than asked; the rest goes on the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

fs::path ExecutableFolder() {
  std::error_code error;
  // A system without the /proc/self/exe link throws here.
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) throw std::system_error(error, "Cannot find the folder of the executable");
  return executable.parent_path();
}

void CreateEmptyFile(const fs::path& path) {
  Descriptor file(OpenRetrying(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  if (file.get() < 0) ThrowFileError(errno, "Cannot create file", path);
  if (const int error = file.Close()) ThrowFileError(error, "Cannot create file", path);
}

std::optional<std::string> ReadWholeFile(const fs::path& path) {
  Descriptor file(OpenRetrying(path, O_RDONLY));
  if (file.get() < 0) {
    // errno is still that of open here; ENOENT is the only failure read as no file.
    if (errno == ENOENT) return std::nullopt;
    ThrowFileError(errno, "Cannot open file", path);
  }
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, "Cannot read file", path);
    }
    if (count == 0) break;
    content.append(buffer, static_cast<std::size_t>(count));
  }
  return content;
}

void AppendToFile(const fs::path& path, std::string_view bytes) {
  Descriptor file(OpenRetrying(path, O_WRONLY | O_APPEND | O_CREAT, 0666));
  if (file.get() < 0) ThrowFileError(errno, "Cannot open file", path);
  if (const int error = WriteAll(file.get(), bytes)) ThrowFileError(error, "Cannot write file", path);
  if (const int error = file.Close()) ThrowFileError(error, "Cannot write file", path);
}

void ReplaceFileContent(const fs::path& path, std::string_view bytes) {
  std::error_code ignored;
  // A symbolic link is resolved so the rename replaces the file it points to, not the link itself.
  const fs::path target = fs::is_symlink(path, ignored) ? fs::weakly_canonical(path) : path;
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;

  fs::path temporary = target;
  // The same folder as the target keeps rename within one file system; the pid keeps two processes
  // apart, e.g. settings.ini becomes settings.ini.4321.tmp.
  temporary += "." + std::to_string(::getpid()) + ".tmp";
  Descriptor file(OpenRetrying(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  if (file.get() < 0) ThrowFileError(errno, "Cannot write file", target);

  int error = WriteAll(file.get(), bytes);
  // The old file's permission bits, setuid, setgid and sticky included, are copied; a new file
  // keeps 0666 less the umask.
  if (!error && exists && ::fchmod(file.get(), existing.st_mode & 07777) != 0) error = errno;
  // Syncing before the rename puts the content on disk before the name points at it.
  if (!error && ::fsync(file.get()) != 0) error = errno;
  const int closeError = file.Close();
  // The first error wins; a close error counts only when nothing failed before.
  if (!error) error = closeError;
  if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    ThrowFileError(error, "Cannot write file", target);
  }
}

}  // namespace kivo
