#include "engine/turns.h"

namespace vellora::engine {

std::size_t utf8_length(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string utf8_prefix(const std::string& text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == max_chars) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

void TurnBook::open(Output& out) {
  busy_ = true;
  ++turn_;
  seq_ = 0;
  had_content_ = false;
  out.raise(ev::Busy{true});
  out.raise(ev::Status{"Working"});
}

void TurnBook::close(Output& out) {
  if (!busy_) return;
  busy_ = false;
  out.raise(ev::Busy{false});
  out.raise(ev::Status{"Ready"});
}

bool TurnBook::prompt_sent(const std::string& text, Output& out) {
  const nlohmann::json fields = {{"chars", utf8_length(text)}, {"preview", utf8_prefix(text, 120)}};
  if (busy_) {
    injected_ = true;
    nlohmann::json rec = fields;
    rec["turn"] = turn_;
    out.log("turn_inject", rec);
    return false;
  }
  injected_ = false;
  deadline_ = 0.0;
  open(out);
  nlohmann::json rec = fields;
  rec["turn"] = turn_;
  out.log("turn_start", rec);
  return true;
}

void TurnBook::prompt_failed(bool opened_turn, const std::string& error, Output& out) {
  out.log("turn_error", {{"turn", turn_}, {"error", error}});
  out.raise(ev::Error{error});
  if (opened_turn) close(out);
}

void TurnBook::remote_command(const std::string& state, const std::string& uuid, Output& out) {
  out.log("remote_command", {{"state", state}, {"uuid", uuid}});
  if (state != "started" || uuid.empty()) return;
  remote_prompts_.insert(uuid);
  if (busy_) return;
  injected_ = false;
  deadline_ = 0.0;
  open(out);
  out.log("turn_start", {{"turn", turn_}, {"remote", true}});
}

bool TurnBook::take_remote_prompt(const std::string& uuid) { return remote_prompts_.erase(uuid) > 0; }

void TurnBook::continuation_check(bool is_assistant, double now, Output& out) {
  if (busy_ || deadline_ == 0.0 || !is_assistant) return;
  const double deadline = deadline_;
  deadline_ = 0.0;
  if (now > deadline) return;
  open(out);
  injected_ = true;
  out.log("turn_adopt", {{"turn", turn_}});
}

bool TurnBook::count_message() {
  ++seq_;
  return !busy_;
}

void TurnBook::assistant_seen(bool idle) {
  if (!idle) had_content_ = true;
}

void TurnBook::result_seen(bool idle, double now, Output& out) {
  seq_ = 0;
  // A result that arrives while no turn is open leaves the window disarmed.
  const bool arm = busy_ && (injected_ || (!idle && !had_content_));
  deadline_ = arm ? now + CONTINUATION_GRACE_SECONDS : 0.0;
  out.log("turn_end",
          {{"turn", turn_}, {"idle", idle}, {"injected", injected_}, {"spoke", had_content_}, {"armed", arm}});
  injected_ = false;
  had_content_ = false;
  close(out);
}

void TurnBook::stream_closed(Output& out) { close(out); }

}  // namespace vellora::engine
