// Runs a stretch of the compiler as the end of a run would see it: the captured console transcript,
// fatal report included, and the exit status.
#pragma once
#include <functional>
#include <string>

#include "core/console.h"
#include "core/entry.h"

namespace ombrel::testing {

struct Outcome {
  std::string out;
  int status;
};

inline Outcome outcome_of(const std::function<void(Console&)>& body) {
  Console console;
  console.capture();
  std::string ticks;
  int status = run_to_end(console, body, &ticks);
  return {console.captured(), status};
}

// The transcript tail of a fatal error: error1's report and the object printed once more.
inline std::string fatal_text(const std::string& message, const std::string& object) {
  std::string s;
  if (!message.empty()) s += "\n" + message + " ";
  return s + "\n***\nRuntime Error, halting: " + object + "\n" + object + "\n";
}

}  // namespace ombrel::testing
