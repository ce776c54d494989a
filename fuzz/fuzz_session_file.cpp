// A saved session's file read by the session parser: the bytes fed in pieces whose lengths
// the first byte chooses, against the same bytes fed whole, which must give the same
// conversation; every number the conversation names is a message that was taken.
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "agent_sdk/sessions.h"
#include "fuzz_input.h"

using namespace vellora;

namespace {

struct Reading {
  std::vector<std::string> uuids;  // of every message taken
  std::vector<std::uint32_t> conversation;
};

Reading read(std::string_view bytes, std::uint32_t seed, sdk::ToolInputs inputs) {
  Reading out;
  sdk::SessionFileParser parser(
      "00000000-0000-4000-8000-000000000000", [&](sdk::SessionMessage&& m) { out.uuids.push_back(m.uuid); }, inputs);
  std::uint32_t state = seed;
  while (!bytes.empty()) {
    state = state * 1103515245u + 12345u;
    const std::size_t take = seed == 0 ? bytes.size() : std::min<std::size_t>(bytes.size(), 1 + (state >> 16) % 97);
    parser.feed(bytes.substr(0, take));
    bytes.remove_prefix(take);
  }
  out.conversation = parser.finish();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t seed = in.byte();
  const auto inputs = seed & 1 ? sdk::ToolInputs::skipped : sdk::ToolInputs::kept;
  const std::string_view bytes = in.rest();
  const Reading pieces = read(bytes, seed * 2654435761u + 1, inputs);
  const Reading whole = read(bytes, 0, inputs);
  if (pieces.uuids != whole.uuids || pieces.conversation != whole.conversation) std::abort();
  std::set<std::uint32_t> named;
  for (const std::uint32_t n : whole.conversation) {
    if (n >= whole.uuids.size() || !named.insert(n).second) std::abort();
  }
  return 0;
}
