// Claude Code's stream-json records read by the one-pass reader: each line of the input both
// in place, inside a buffer that goes on past it, and copied, which must read alike, under a
// depth limit that the first byte sometimes makes small.
#include <cstdlib>
#include <string>

#include "agent_sdk/records.h"
#include "fuzz_input.h"

using namespace vellora;

namespace {

bool same(const sdk::Record& a, const sdk::Record& b) {
  return a.type == b.type && a.subtype == b.subtype && a.message.has_value() == b.message.has_value() &&
         (!a.message || a.message->index() == b.message->index()) && a.control == b.control &&
         a.request_id == b.request_id && a.state == b.state && a.command_uuid == b.command_uuid && a.keys == b.keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t seed = in.byte();
  const int depth = seed & 1 ? 1 + (seed >> 1) % 8 : sdk::MAX_JSON_DEPTH;
  const std::string_view text = in.rest();
  // The lines as the client holds them: back to back, with the reader's padding at the end.
  std::string buffer(text);
  buffer.append(sdk::RecordReader::padding(), '\0');
  sdk::RecordReader in_place(depth), copied(depth);
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line(buffer.data() + at, end - at);
    sdk::Record a, b;
    std::string a_error, b_error;
    const bool a_read = in_place.read(line, buffer.size() - at, a, a_error);
    const bool b_read = copied.read(std::string(line), b, b_error);
    if (a_read != b_read || a_error != b_error || !same(a, b)) std::abort();
    at = end + 1;
  }
  return 0;
}
