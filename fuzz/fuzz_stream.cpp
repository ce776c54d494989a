// Claude Code's message stream: bytes fed to the line reader in chunks split at random,
// each line parsed as a record and then as a typed message.
#include "agent_sdk/messages.h"
#include "fuzz_input.h"
#include "text/line_reader.h"

using namespace vellora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  // The first bytes choose the chunk lengths and a small line cap now and then.
  const std::uint8_t seed = in.byte();
  const std::size_t cap = seed & 1 ? 64 + in.byte() : sdk::MAX_LINE_BYTES;
  std::size_t overflowed = 0;
  sdk::LineReader reader(
      [](std::string_view line) {
        nlohmann::json record;
        std::string error;
        if (!sdk::parse_record(line, record, error)) return;
        (void)sdk::parse_message(record);
        (void)sdk::sorted_keys(record);
      },
      [&](std::size_t bytes) { overflowed += bytes; }, cap);
  std::string_view bytes = in.rest();
  std::uint32_t state = seed * 2654435761u + 1;
  while (!bytes.empty()) {
    state = state * 1103515245u + 12345u;
    const std::size_t take = std::min<std::size_t>(bytes.size(), 1 + (state >> 16) % 97);
    reader.feed(bytes.substr(0, take));
    bytes.remove_prefix(take);
  }
  reader.finish();
  return 0;
}
