#include "voice/trigger.h"

#include <exception>

#include "platform/hot_keys.h"
#include "platform/raw_keys.h"
#include "store/applog.h"

namespace vellora::voice {

namespace {

constexpr const char* THREAD_NAME = "voice-trigger";

double seconds(std::chrono::steady_clock::time_point at) {
  return std::chrono::duration<double>(at.time_since_epoch()).count();
}

}  // namespace

std::string watch_failed_message(unsigned long error) {
  return "Could not watch the keyboard for the voice key (Windows error " + std::to_string(error) + ").";
}

Trigger::Trigger(std::function<void()> on_trigger, VoiceKey key, platform::Clock& clock)
    : on_trigger_(std::move(on_trigger)), key_(std::move(key)), clock_(clock), taps_(key_.kind == DOUBLE_SHIFT) {}

Trigger::~Trigger() { stop(); }

void Trigger::start() {
  if (key_.is_double_tap()) {
    auto raw = platform::make_raw_key_watch(THREAD_NAME);
    if (auto error = raw->start([this](unsigned virtual_key, bool down) { on_key(virtual_key, down); })) {
      throw TriggerError(watch_failed_message(*error));
    }
    raw_ = std::move(raw);
    return;
  }
  const auto [flags, code] = key_.hotkey();
  auto hot = platform::make_hot_key_thread(THREAD_NAME);
  auto on_press = [this](int id) {
    if (id == TRIGGER_ID) fire();
  };
  if (!hot->start({{TRIGGER_ID, flags, code}}, on_press).empty()) {
    throw TriggerError(taken_message(key_, hot->refusal_error(), true));
  }
  hot_ = std::move(hot);
}

void Trigger::stop() {
  if (raw_) raw_->stop();
  raw_.reset();
  if (hot_) hot_->stop();
  hot_.reset();
}

void Trigger::on_key(unsigned virtual_key, bool down) {
  if (taps_.feed(virtual_key, down, seconds(clock_.now()))) fire();
}

void Trigger::fire() {
  try {
    on_trigger_();
  } catch (const std::exception& e) {
    log_line("voice", std::string("voice key handler failed: ") + e.what());
  } catch (...) {
    log_line("voice", "voice key handler failed: an unknown error");
  }
}

}  // namespace vellora::voice
