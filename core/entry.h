// Running a compilation as the runtime runs a program: the body runs against a fresh run state; the end
// prints the result ("#u" after a normal run, else the reported object), the tick line on standard error,
// and yields the exit status. The compiler has no collector, so its gc ticks are 0.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "core/console.h"
#include "core/run.h"

namespace ombrel {

// Runs body(console) to its end or to a fatal error; writes the end of the run to console and
// returns the status. The tick line goes to standard error unless `tick_line` is given to receive it.
int run_to_end(Console& console, const std::function<void(Console&)>& body, std::string* tick_line = nullptr);

// The stack the compiler reserves: half the machine's memory, and no more than half the address space
// the process may still map. Pages cost nothing until a walk reaches them, and the depth guard ends a
// walk at the bottom with a report.
std::size_t big_stack_bytes();

// Calls f on a thread with a stack large enough for very deeply nested input, and returns its result.
int on_big_stack(const std::function<int()>& f, std::size_t stack_bytes = big_stack_bytes());

}  // namespace ombrel
