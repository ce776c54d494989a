#include "window_logic/background/voice_turns.h"

#include "conversation/turn_end.h"
#include "voice/speaker.h"

namespace vellora {
namespace {

class SpeakerVoice final : public VoiceTurnsSpeaker {
 public:
  explicit SpeakerVoice(std::shared_ptr<voice::Speaker> speaker) : speaker_(std::move(speaker)) {}
  void say(const std::string& text) override { speaker_->say(text); }
  void silence() override { speaker_->silence(); }
  bool speaking() const override { return speaker_->speaking(); }

 private:
  std::shared_ptr<voice::Speaker> speaker_;
};

}  // namespace

std::shared_ptr<VoiceTurnsSpeaker> turns_speaker(std::shared_ptr<voice::Speaker> speaker) {
  if (!speaker) return nullptr;
  return std::make_shared<SpeakerVoice>(std::move(speaker));
}

VoiceTurns::VoiceTurns(VoiceTurnsWindow& window, std::shared_ptr<VoiceTurnsSpeaker> speaker,
                       VoiceApprovalParts approval_parts, Clock clock)
    : window_(window), speaker_(std::move(speaker)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
  approval_parts.say = [this](const std::string& text) { say(text); };
  approval_parts.silence = [this] { silence(); };
  approval_parts.speaking = [this] { return speaking(); };
  approval_parts.trust_commands = [this] { window_.trust_commands(); };
  approval_parts.play_full = [this](const std::string& cue) { window_.play_full(cue); };
  approval_parts.voice_key_press = [this] { return window_.voice_key_press(); };
  approval_parts.log = [this](const std::string& line) { window_.log(line); };
  approvals_ = std::make_unique<VoiceApprovals>(std::move(approval_parts));
}

std::shared_ptr<VoiceTurnsSpeaker> VoiceTurns::current_speaker() const {
  const std::lock_guard lock(speaker_mutex_);
  return speaker_;
}

void VoiceTurns::set_speaker(std::shared_ptr<VoiceTurnsSpeaker> speaker) {
  const std::lock_guard lock(speaker_mutex_);
  speaker_ = std::move(speaker);
}

void VoiceTurns::say(const std::string& text) {
  if (auto s = current_speaker()) s->say(text);
}

void VoiceTurns::silence() {
  if (auto s = current_speaker()) s->silence();
}

bool VoiceTurns::speaking() const {
  const auto s = current_speaker();
  return s && s->speaking();
}

void VoiceTurns::listening() {
  listening_ = true;
  splitter_ = voice::SentenceSplitter();
}

void VoiceTurns::nothing() { listening_ = false; }

void VoiceTurns::start_afresh() {
  active_ = false;
  replacing_ = false;
  stopping_ = false;
  last_turn_end_.reset();
  window_.new_conversation();
}

void VoiceTurns::heard(const std::string& text) {
  listening_ = false;
  if (wants_stop(text)) {
    stop();
    return;
  }
  if (approvals_->answer_heard(text)) return;
  if (wants_new_conversation(text)) {
    start_afresh();
    say(NEW_CONVERSATION_SAID);
    return;
  }
  const bool busy = window_.busy();
  const int fresh_after = window_.fresh_after_minutes();
  if (!busy && fresh_after > 0 && last_turn_end_ && clock_() - *last_turn_end_ >= std::chrono::minutes(fresh_after)) {
    window_.log("new conversation after a quiet spell");
    start_afresh();
    active_ = true;
    window_.send_spoken(text, true);
    return;
  }
  active_ = true;
  if (busy) {
    replacing_ = true;
    window_.interrupt();
  }
  window_.send_spoken(text, busy);
}

void VoiceTurns::stop() {
  approvals_->stand_down();
  replacing_ = false;
  window_.discard_queued();
  if (window_.stop_by_voice()) {
    stopping_ = true;
  } else {
    active_ = false;
  }
}

bool VoiceTurns::speaking_stream(bool idle) const {
  return active_ && !idle && !replacing_ && !stopping_ && !listening_;
}

void VoiceTurns::on_delta(const std::string& text, bool idle) {
  if (!speaking_stream(idle)) return;
  for (const auto& sentence : splitter_.feed(text)) say(sentence);
}

void VoiceTurns::on_block_end(bool idle) {
  if (!speaking_stream(idle)) return;
  for (const auto& sentence : splitter_.flush()) say(sentence);
}

bool VoiceTurns::on_turn_complete(const engine::ev::Result& result, bool got_reply) {
  last_turn_end_ = clock_();
  if (!active_) return false;
  if (replacing_ || stopping_) return true;
  if (const auto sentence = turn_end::explain(result.reason, result.is_error, result.api_status)) {
    window_.play_full("error");
    say(*sentence);
  } else if (turn_end::stopped(result.reason) && !got_reply) {
    say(STOPPED_SAID);
  } else if (!got_reply) {
    say(DONE_SAID);
  }
  return true;
}

void VoiceTurns::on_busy(bool busy) {
  if (busy) return;
  splitter_ = voice::SentenceSplitter();
  stopping_ = false;
  if (replacing_) {
    replacing_ = false;
  } else {
    active_ = false;
  }
}

void VoiceTurns::on_event(const engine::Event& event) {
  if (const auto* delta = std::get_if<engine::ev::TextDelta>(&event)) {
    on_delta(delta->text, delta->idle);
  } else if (const auto* end = std::get_if<engine::ev::TextBlockEnd>(&event)) {
    on_block_end(end->idle);
  } else if (const auto* busy = std::get_if<engine::ev::Busy>(&event)) {
    on_busy(busy->on);
  }
}

}  // namespace vellora
