#include "window_logic/main_window/drive_listener.h"

#include <algorithm>
#include <variant>

#include "drive/drive_choices.h"
#include "store/setting.h"

namespace vellora {

void DriveListener::on_event(const engine::Event& event) {
  namespace ev = engine::ev;
  if (const auto* busy = std::get_if<ev::Busy>(&event)) {
    if (busy->on) {
      driver_.turn_began();
      if (driver_.active()) driver_.set_busy(true);
    } else if (driver_.active()) {
      driver_.notify_turn_ended();
    }
    return;
  }
  if (!driver_.active()) return;
  if (const auto* text = std::get_if<ev::AssistantText>(&event)) {
    if (!text->idle) driver_.note_text(text->text);
  } else if (const auto* tool = std::get_if<ev::ToolUse>(&event)) {
    if (!tool->idle) driver_.note_tool(tool->name);
  }
}

void apply_drive_settings(selfdrive::Driver& driver) {
  const auto saved = read_settings();
  const bool allowed = value_in(saved, selfdrive::FROM_CHAT);
  driver.allowed = allowed;
  const std::string mode = value_in(saved, selfdrive::CHAT_MODE);
  if (std::find(selfdrive::MODES.begin(), selfdrive::MODES.end(), mode) != selfdrive::MODES.end()) {
    driver.set_default_mode(mode);
  }
  driver.set_voice(selfdrive::voice(), selfdrive::speed(), selfdrive::speak_waiting());
  if (!allowed) driver.finish();
}

}  // namespace vellora
