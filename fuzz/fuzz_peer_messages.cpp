// A message that another window sent over the peer pipe.
#include "fuzz_input.h"
#include "processes/peers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto message = vellora::peers::parse_message(bytes)) (void)vellora::peers::encode_message(*message);
  return 0;
}
