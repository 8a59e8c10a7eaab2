/*
 * Reads a descriptor in blocks of up to kFileBufferSize bytes, repeating calls that a signal
 * interrupts. Bytes from pos up to count are unread, and a refill overwrites the buffer, so
 * readers drain them first.
 */
#include "core/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/fatal.h"
#include "core/run.h"

namespace ombrel {

int open(std::string_view path, int flags, int mode) {
  std::string z(path);
  z.push_back('\0');
  int fd;
  do {
    fd = ::open(z.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) error1("open() failed", std::string_view(z));
  return fd;
}

File::File(std::string_view path) : buffer(new char[kFileBufferSize]), path_(path) {
  count = 0;
  fd = open(path, read_only_open_flag, 0);
  pos = 0;
}

File::~File() {
  if (fd >= 0) ::close(fd);
}

// The File is built directly in the caller's storage, so no copy is needed and one owner closes
// the descriptor.
File file_open_read(std::string_view path) { return File(path); }

std::int64_t file_fill_buffer(File& file) {
  ssize_t n;
  do {
    n = ::read(file.fd, file.buffer.get(), kFileBufferSize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    file.count = 0;
    file.pos = 0;
    error1("read() failed", std::string_view(file.path_));
  }
  file.count = n;
  file.pos = 0;
  return n;
}

std::string_view file_read_buffer(File& file) {
  if (file.pos < file.count) {
    std::int64_t start = file.pos;
    file.pos = file.count;
    // With pos 40 and count 100 this returns 60 bytes without a read.
    return arena().copy(std::string_view(file.buffer.get() + start, file.count - start));
  }
  if (file_fill_buffer(file) == 0) return {};
  std::string_view s = arena().copy(std::string_view(file.buffer.get(), file.count));
  file.count = 0;
  file.pos = 0;
  return s;
}

}  // namespace ombrel
