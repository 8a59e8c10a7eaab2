// Input files through a small buffered reader over the descriptor calls: a byte at a time as a
// character (the S-expression reader) or a buffer at a time (the driver reading the template).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/sexp.h"

namespace ombrel {

inline constexpr std::int64_t kFileBufferSize = 16384;
// The descriptor-level flag that file_open_read opens with.
inline constexpr int read_only_open_flag = 0;

// The descriptor of path opened with flags and mode; a failure ends the run with "open() failed" and the
// zero-terminated copy of path (so the report shows its NUL byte).
int open(std::string_view path, int flags, int mode);

// One opened file. The descriptor is closed when the record goes away: a run that reads many files (or
// one file many times) would otherwise run out of descriptors.
class File {
 public:
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  std::unique_ptr<char[]> buffer;  // kFileBufferSize bytes
  std::int64_t count = 0;          // valid bytes in buffer, as the last read returned
  int fd = -1;
  std::int64_t pos = 0;            // next byte to hand out

 private:
  explicit File(std::string_view path);
  friend File file_open_read(std::string_view path);
  std::string path_;  // for the report of a failing read
  friend std::int64_t file_fill_buffer(File& file);
};

File file_open_read(std::string_view path);

// One read of up to a buffer's worth; returns the count read (0 at end of file). A failing read ends the
// run with "read() failed" and the path rather than being taken for data or retried without end.
std::int64_t file_fill_buffer(File& file);

// The unread bytes (copied into the run's arena), or the empty string at end of file.
std::string_view file_read_buffer(File& file);

// The next byte as a character code 0..255, or kEofChar. End of file is not sticky: every call there
// reads the descriptor again.
inline int file_read_char(File& file) {
  for (;;) {
    if (file.pos < file.count) return static_cast<unsigned char>(file.buffer[file.pos++]);
    if (file_fill_buffer(file) == 0) return kEofChar;
  }
}

}  // namespace ombrel
