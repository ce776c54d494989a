// The approval dialog's words for a tool request: the tool's name and its input as Claude
// Code sent them.
#include "fuzz_input.h"
#include "window_logic/dialogs/approval_dialog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vellora::fuzz::Input in(data, size);
  static const char* const tools[] = {"Bash", "Write", "Edit", "Read", "Glob", "Grep", "ExitPlanMode", "WebFetch"};
  const std::uint8_t pick = in.byte();
  const std::string_view name = pick < 8 * 16 ? std::string_view(tools[pick % 8]) : in.part();
  const std::string_view plan = in.part();
  const std::string_view input = in.rest();
  const auto parsed = nlohmann::ordered_json::parse(input.begin(), input.end(), nullptr, /*allow_exceptions=*/false);
  const auto text =
      vellora::describe_approval(name, parsed.is_discarded() ? nlohmann::ordered_json(input) : parsed, plan);
  (void)text.text();
  (void)vellora::reveal_hidden(input, pick & 1);
  return 0;
}
