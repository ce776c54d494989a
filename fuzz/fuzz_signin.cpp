// What Claude Code's browser sign-in prints, in chunks split at random: its lines and the
// sign-in address found in them.
#include "claude_code/claude_login.h"
#include "fuzz_input.h"

using namespace vellora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  std::uint32_t state = in.byte() * 2654435761u + 1;
  std::string_view bytes = in.rest();
  OutputLines lines;
  const auto take = [](std::string line) {
    if (line.size() > LOGIN_LINE_LIMIT) __builtin_trap();
    if (const auto address = find_sign_in_address(line); address && !address->starts_with("https://")) __builtin_trap();
  };
  while (!bytes.empty()) {
    state = state * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(bytes.size(), 1 + (state >> 16) % 4096);
    lines.feed(bytes.substr(0, n), take);
    bytes.remove_prefix(n);
  }
  if (auto last = lines.finish()) take(std::move(*last));
  return 0;
}
