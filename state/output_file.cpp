#include "state/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/fatal.h"
#include "core/file.h"

namespace ombrel {

namespace {

// The runtime the C file includes, in the working directory (there links into runtime/). A source
// named like one of them (header.scm, gc.scm) would otherwise empty it through the link before the
// template is read.
constexpr std::string_view kRuntimeFiles[] = {"header.c", "zolt.h", "gc.c", "rdtsc.h"};

// Ends the run when path is one of the runtime files: the same file, links followed.
void refuse_runtime_file(const std::string& path) {
  struct stat target;
  if (stat(path.c_str(), &target) != 0) return;  // a new file is none of them
  for (std::string_view name : kRuntimeFiles) {
    struct stat runtime;
    if (stat(std::string(name).c_str(), &runtime) == 0 && runtime.st_dev == target.st_dev &&
        runtime.st_ino == target.st_ino)
      error1("C file is a runtime file", std::string_view(path));
  }
}

}  // namespace

OutputFile::OutputFile(std::string_view path) : path_(path) {
  refuse_runtime_file(path_);
  fd_ = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

OutputFile::~OutputFile() {
  // Only reached when a fatal error cut the run short; what was written stays in the file.
  if (fd_ >= 0) ::close(fd_);
}

void OutputFile::write_all(std::string_view bytes) {
  std::size_t done = 0;
  do {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n == 0 && !bytes.empty())) error1("write() failed", std::string_view(path_));
    done += static_cast<std::size_t>(n);
  } while (done < bytes.size());
}

void OutputFile::write_indent() {
  for (std::int64_t i = 0; i < level_; ++i) write_all("  ");
}

void OutputFile::write_string(std::string_view text) {
  write_indent();
  write_all(text);
  write_all("\n");
}

std::int64_t OutputFile::copy(std::string_view text) {
  write_all(text);
  return static_cast<std::int64_t>(text.size());
}

int OutputFile::close_file() {
  int fd = fd_;
  fd_ = -1;
  int result = ::close(fd);
  if (result != 0) error1("close() failed", std::string_view(path_));
  return result;
}

}  // namespace ombrel
