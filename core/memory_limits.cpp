#include "core/memory_limits.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <new>

#include "core/arena.h"

namespace ombrel {

namespace {

// The leading decimal number of a small file; 0 when unreadable or not a number ("max").
std::size_t read_number(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[64];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  std::size_t value = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

std::size_t physical_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  std::size_t memory = static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
  // In a container the memory control group's limit is the machine the process has.
  for (const char* limit : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
    const std::size_t bytes = read_number(limit);
    if (bytes > 0 && bytes < memory) memory = bytes;
  }
  return memory;
}

std::size_t memory_allowed() {
  static const std::size_t allowed = [] {
    const std::size_t memory = physical_memory();
    return memory == 0 ? SIZE_MAX : memory - memory / 8;
  }();
  return allowed;
}

namespace {

// The figure at `field` (0 for the first) of /proc/self/statm, in bytes; 0 when unreadable.
std::size_t statm_bytes(int field) {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  ssize_t i = 0;
  for (int f = 0; f < field; ++f) {
    while (i < n && text[i] != ' ') ++i;
    ++i;
  }
  std::size_t pages = 0;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pages = pages * 10 + (text[i] - '0');
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The process's mapped bytes; 0 when unreadable.
std::size_t mapped_bytes() { return statm_bytes(0); }

}  // namespace

std::size_t resident_bytes() { return statm_bytes(1); }

std::size_t address_space_left() {
  rlimit as;
  if (getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  const std::size_t limit = static_cast<std::size_t>(as.rlim_cur);
  std::size_t used = mapped_bytes();
  // Unknown use: count half the limit as taken.
  if (used == 0) used = limit / 2;
  return used < limit ? limit - used : 0;
}

Arena::Arena() : allowed_(memory_allowed()) {}

void Arena::check_room(std::size_t bytes) const {
  if (allowed_ == SIZE_MAX) return;
  const std::size_t resident = resident_bytes();
  if (resident > allowed_ || bytes > allowed_ - resident) throw std::bad_alloc();
}

}  // namespace ombrel
