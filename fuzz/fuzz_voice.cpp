// What the user said: the spoken answer to an approval, and speech cut into sentences.
#include "fuzz_input.h"
#include "voice/approval_policy.h"
#include "voice/sentences.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vellora::voice::parse_answer(text);
  (void)vellora::voice::clean(text);
  for (const std::string& sentence : vellora::voice::split(text)) (void)sentence;
  return 0;
}
