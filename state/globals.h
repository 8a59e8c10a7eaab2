// The compiler's top-level environment: what start-up computes once per run, and the counters that run on
// across all passes. One Globals object is made per run, before the command line is looked at, and the
// passes reach it through globals(); a second run in the same process starts again from the same values.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/current.h"
#include "core/library.h"
#include "core/sexp.h"

namespace ombrel {

// Whole lines of the runtime template, newline included: the C file is cut right after each.
inline constexpr std::string_view constructed_literals_marker = "// CONSTRUCTED LITERALS //\n";
inline constexpr std::string_view register_declarations_marker = "// REGISTER_DECLARATIONS //\n";

// Used when CC or CFLAGS is unset or empty. The flags end in a blank.
inline constexpr std::string_view default_c_compiler = "gcc";
inline constexpr std::string_view default_c_flags = "-I. ";

// The process's arguments as the run's own strings; element 0 is the program name.
struct CommandLine {
  std::int64_t count = 0;
  std::vector<std::string_view> args;
};

class Globals : public CurrentPerThread<Globals> {
 public:
  static constexpr const char* kWhat = "compiler globals";

  // Needs the run's Session (the default forms and the argument copies live in its arena).
  Globals(int argc, const char* const* argv);

  CommandLine command_line;

  Counter tvar_counter{0};
  Counter match_var_counter{0};
  Counter node_id_counter{0};

  // The symbol table's count when the transformer started: a symbol numbered below it was read from the
  // program (or is static), so a match variable the transformer makes is never spelt like one.
  std::int64_t program_symbol_count = 0;

  // (%match-error #f) and (%fail #f): the match compiler recognises them by identity, so every default
  // and failure form the compiler inserts is one of these two objects, never a copy.
  const Sexp* match_error_form = nullptr;
  const Sexp* fail_form = nullptr;
  // (%match-error #t): the else of a case whose values the match's rules all take. Expansion copies the
  // list but keeps its #t, the one object by which the node converter knows it and marks its node
  // covered (node_covered_else); a program's (%match-error #t) is another object.
  const Sexp* covered_match_error_form = nullptr;

  // The simple-rewrite pass's count of the pass under way.
  std::int64_t rewrite_counter = 0;
};

inline Globals& globals() { return Globals::current(); }

// An environment variable's value (a copy), or `default_value` itself when it is unset or empty.
// `name` must not be empty.
std::string_view getenv_or(std::string_view name, std::string_view default_value);

}  // namespace ombrel
