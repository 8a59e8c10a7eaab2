#include "core/console.h"

#include <cerrno>
#include <unistd.h>

namespace ombrel {

void Console::flush() {
  if (capture_) return;
  std::size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(1, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // nowhere to write to: nothing better can be done with console text
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

}  // namespace ombrel
