#include "window_logic/main_window/drive_listener.h"

#include <variant>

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

}  // namespace vellora
