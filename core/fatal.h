// The one failure path: a fatal error unwinds to the compiler's entry point, which writes the report,
// prints the object once more with the tick line, and gives the object's exit status. Nothing below the
// entry point exits the process.
#pragma once
#include <string>
#include <string_view>

#include "core/print.h"

namespace ombrel {

struct FatalError {
  std::string message;  // error1's message; empty for error
  bool has_message = false;
  Printed object;
  // Console text that belongs to the failure and comes before the report (a table dump).
  std::string preface;
};

[[noreturn]] void error(Printed x);
[[noreturn]] void error1(std::string_view message, Printed x);
// error1, the report preceded by `preface` on the console.
[[noreturn]] void error1_after(std::string preface, std::string_view message, Printed x);

template <class T>
[[noreturn]] void error(const T& x) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    error(printed(std::string_view(x)));
  } else {
    error(printed(x));
  }
}

template <class T>
[[noreturn]] void error1(std::string_view message, const T& x) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    error1(message, printed(std::string_view(x)));
  } else {
    error1(message, printed(x));
  }
}

// The report exactly as the console shows it: "\n" message " " (error1 only), the header, the object.
std::string fatal_report(const FatalError& e);

}  // namespace ombrel
