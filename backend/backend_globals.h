// What the C back end keeps for a whole run: the label maker, the flag of the first environment written,
// the printable-byte class of the C string escaper and the names of the C integer types. Made once per
// run at start-up, after the Globals; the back end reaches it through backend_globals().
#pragma once
#include <array>
#include <string_view>

#include "core/current.h"
#include "core/library.h"

namespace ombrel {

class BackendGlobals : public CurrentPerThread<BackendGlobals> {
 public:
  static constexpr const char* kWhat = "back-end globals";

  BackendGlobals();

  // uint8_t ... uint64_t, then int8_t ... int64_t.
  List<const Symbol*> c_integer_type_names = nullptr;

  // Cleared by the environment emitter after the first environment it writes.
  bool first_environment = true;

  // The bytes that the C string escaper writes unchanged: codes 32 to 126.
  std::array<bool, 256> printable{};
  bool printable_p(int code) const { return code >= 0 && code < 256 && printable[code]; }

  // "L0", "L1", ... in the order asked for; no two alike in a run.
  std::string_view new_label();

 private:
  Counter label_counter_{0};
};

inline BackendGlobals& backend_globals() { return BackendGlobals::current(); }

}  // namespace ombrel
