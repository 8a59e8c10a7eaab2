// The output-file writer: the only way into the generated C file. It keeps no buffer, so at any moment
// the file holds exactly what has been written so far, and it keeps one indentation level for the
// whole file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace ombrel {

class OutputFile {
 public:
  // Creates or empties the file, with permissions 0644; the level starts at 1. A file that cannot be
  // opened ends the run with "open() failed"; one that is a runtime file of the working directory
  // (header.c, zolt.h, gc.c, rdtsc.h, links followed) with "C file is a runtime file", untouched.
  explicit OutputFile(std::string_view path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // One line: two blanks per level (none at 0 or below), the text, a newline. Only the first line of
  // a text holding newlines is indented.
  void write_string(std::string_view text);
  // The text raw, with no indentation and no newline; answers the bytes written.
  std::int64_t copy(std::string_view text);
  // The level after the change; dedent has no lower bound.
  std::int64_t indent() { return ++level_; }
  std::int64_t dedent() { return --level_; }
  // A failed write or close ends the run with "write() failed" or "close() failed" and the file name:
  // a file that did not reach the disk in full must not go on to the C compiler.
  int close_file();

  std::int64_t level() const { return level_; }
  std::string_view path() const { return path_; }

 private:
  void write_indent();
  void write_all(std::string_view bytes);

  std::string path_;
  int fd_ = -1;
  std::int64_t level_ = 1;
};

}  // namespace ombrel
