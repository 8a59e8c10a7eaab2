/*
 * Fills the back end's lookup tables once, at construction, and makes each label from a counter,
 * so a label's number depends on how many were asked for before it.
 */
#include "backend/backend_globals.h"

namespace ombrel {

BackendGlobals::BackendGlobals() {
  ListBuilder<const Symbol*> names;
  for (const Symbol* s : {sym::uint8_t_, sym::uint16_t_, sym::uint32_t_, sym::uint64_t_, sym::int8_t_,
                          sym::int16_t_, sym::int32_t_, sym::int64_t_})
    names.push(s);
  c_integer_type_names = names.finish();

  for (int c = 32; c <= 126; ++c) printable[c] = true;
}

std::string_view BackendGlobals::new_label() {
  const std::int64_t n = label_counter_.inc();
  return string_concat(cons(std::string_view("L"), cons(int_to_string(n), List<std::string_view>{nullptr})));
}

}  // namespace ombrel
