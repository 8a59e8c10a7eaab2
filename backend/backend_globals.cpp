#include "backend/backend_globals.h"

#include <cstdio>
#include <cstdlib>

namespace ombrel {

namespace {
thread_local BackendGlobals* current_backend_globals = nullptr;
}  // namespace

BackendGlobals::BackendGlobals() : previous_(current_backend_globals) {
  ListBuilder<const Symbol*> names;
  for (const Symbol* s : {sym::uint8_t_, sym::uint16_t_, sym::uint32_t_, sym::uint64_t_, sym::int8_t_,
                          sym::int16_t_, sym::int32_t_, sym::int64_t_})
    names.push(s);
  c_integer_type_names = names.finish();

  for (int c = 32; c <= 126; ++c) printable[c] = true;

  current_backend_globals = this;
}

BackendGlobals::~BackendGlobals() { current_backend_globals = previous_; }

BackendGlobals& BackendGlobals::current() {
  if (!current_backend_globals) {
    std::fputs("internal error: no back-end globals on this thread\n", stderr);
    std::abort();
  }
  return *current_backend_globals;
}

std::string_view BackendGlobals::new_label() {
  const std::int64_t n = label_counter_.inc();
  return string_concat(cons(std::string_view("L"), cons(int_to_string(n), List<std::string_view>{nullptr})));
}

}  // namespace ombrel
