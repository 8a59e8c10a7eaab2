// Standard output of a run: one buffer, flushed before the run ends or runs a command, so the console
// transcript keeps its order whatever the output is connected to. Tests capture it into a string.
#pragma once
#include <string>
#include <string_view>

namespace ombrel {

class Console {
 public:
  Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console() { flush(); }

  void write(std::string_view s) {
    buffer_.append(s);
    if (!capture_ && buffer_.size() >= kFlushAt) flush();
  }
  Console& operator<<(std::string_view s) { write(s); return *this; }
  // Sends the buffer to standard output (or keeps it, when captured).
  void flush();
  // Keeps everything written from now on in memory instead of writing it out.
  void capture() { capture_ = true; }
  const std::string& captured() const { return buffer_; }

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  std::string buffer_;
  bool capture_ = false;
};

}  // namespace ombrel
