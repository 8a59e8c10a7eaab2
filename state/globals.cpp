/*
 * Sets up a run's start-up state, the argument copies and the three shared default forms, and
 * looks up environment variables with a fallback.
 */
#include "state/globals.h"

#include <cstdlib>

namespace ombrel {

namespace {

const Sexp* default_form(const Symbol* head, bool param = false) {
  return sexp_list(cons(sexp_symbol(head), cons(sexp_bool(param), SexpList{nullptr})));
}

}  // namespace

Globals::Globals(int argc, const char* const* argv) {
  // Copies from the last argument to the first; nothing refers to the C storage afterwards.
  command_line.count = argc > 0 ? argc : 0;
  // Sized first, since the loop fills by index; a negative argc, not clamped to 0, would become a
  // huge size here.
  command_line.args.assign(static_cast<std::size_t>(command_line.count), std::string_view{});
  for (std::int64_t n = command_line.count; n >= 1; --n) {
    command_line.args[n - 1] = copy_cstring(argv[n - 1]);
  }

  match_error_form = default_form(sym::match_error);
  fail_form = default_form(sym::fail);
  covered_match_error_form = default_form(sym::match_error, true);
}

std::string_view getenv_or(std::string_view name, std::string_view default_value) {
  // getenv needs a terminated name, which a string_view does not promise.
  const char* value = std::getenv(zero_terminate(name).data());
  // Unset becomes an empty view, so one test covers both cases.
  std::string_view found = value ? copy_cstring(value) : std::string_view{};
  return found.empty() ? default_value : found;
}

}  // namespace ombrel
