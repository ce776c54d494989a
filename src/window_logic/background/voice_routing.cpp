#include "window_logic/background/voice_routing.h"

#include <algorithm>

#include "processes/peers.h"
#include "store/applog.h"

namespace vellora {

Destination choose_destination(const DestinationFacts& facts) {
  const bool assistant = facts.assistant_on && facts.assistant_exists;
  if (assistant && facts.approval_waiting) return {DestinationKind::assistant, {}};
  if (facts.voice_input && facts.front && facts.front->hwnd != 0) {
    if (facts.front->pid == facts.own_pid) return {DestinationKind::own_window, *facts.front};
    if (std::find(facts.program_pids.begin(), facts.program_pids.end(), facts.front->pid) != facts.program_pids.end())
      return {DestinationKind::other_window, *facts.front};
  }
  if (assistant) return {DestinationKind::assistant, {}};
  return {};
}

Offered offer_words(const FrontWindow& window, const std::string& text) {
  const std::optional<bool> answer = peers::send_prompt(window.pid, window.hwnd, text);
  const Offered offered = !answer ? Offered::no_answer : *answer ? Offered::taken : Offered::not_taken;
  log_line("voice", "spoken prompt for window " + std::to_string(window.hwnd) + " in " + std::to_string(window.pid) +
                        ": " +
                        (offered == Offered::taken       ? "taken"
                         : offered == Offered::not_taken ? "not taken"
                                                         : "no answer"));
  return offered;
}

std::optional<std::string> after_offer(Offered offered) {
  switch (offered) {
    case Offered::taken: return std::nullopt;
    case Offered::not_taken: return std::string(DIALOG_IN_FRONT);
    case Offered::no_answer: return std::string(NO_ANSWER);
  }
  return std::nullopt;
}

}  // namespace vellora
