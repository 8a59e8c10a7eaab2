// What the machine and the process's limits leave for memory: the figures the compiler sizes its big
// stack by, and the depth guard the main thread's stack.
#pragma once
#include <cstddef>

namespace ombrel {

// The machine's memory in bytes, or the memory control group's limit when smaller; 0 when the system
// does not say.
std::size_t physical_memory();

// What a run may hold: physical_memory() less an eighth, for the system and the run's own memory outside
// the checks; SIZE_MAX when the system does not say. Worked out once per process.
std::size_t memory_allowed();

// The process's resident bytes (the second figure of /proc/self/statm); 0 when unreadable.
std::size_t resident_bytes();

// The address space the process may still map under its limit (RLIMIT_AS); SIZE_MAX without a limit.
std::size_t address_space_left();

}  // namespace ombrel
