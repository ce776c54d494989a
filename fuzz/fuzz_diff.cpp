// The unified diff of an edit's old and new text, as the approval dialog shows it.
#include "fuzz_input.h"
#include "text/unified_diff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vellora::fuzz::Input in(data, size);
  const std::string_view before = in.part(), after = in.rest();
  (void)vellora::unified_diff(vellora::split_lines(before), vellora::split_lines(after), "before", "after");
  return 0;
}
