// What the window tells its Self Drive driver of the conversation: each turn's start (so a
// drive started in it hands focus back to the window in front then), and while a drive is
// live, that the turn is in flight or over, each reply text and each tool Claude asks for.
// Replies and tools of the background (no turn open) are not the drive's. GUI thread only.
#pragma once

#include "drive/driver.h"
#include "window_logic/main_window/event_listener.h"

namespace vellora {

class DriveListener : public EventListener {
 public:
  explicit DriveListener(selfdrive::Driver& driver) : driver_(driver) {}
  void on_event(const engine::Event& event) override;

 private:
  selfdrive::Driver& driver_;
};

}  // namespace vellora
