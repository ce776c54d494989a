// A window's part in the peer pipe: its status, pausing and resuming its Claude Code while
// another window updates it, and (in a project window) taking spoken words and Remote
// Control requests. Registered when the window is built and withdrawn when it closes;
// every request arrives on a connection's thread and reaches the window only through the
// GUI thread, within the asker's wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "processes/peers.h"
#include "ui/main_window/frame_services.h"
#include "window_logic/updates/claude_updates.h"

namespace vellora::ui {

// How long a request waits for the GUI thread: within the asker's own wait.
inline constexpr std::chrono::seconds PEER_STATUS_GUI_WAIT = peers::PEER_STATUS_TIMEOUT - std::chrono::seconds(1);
inline constexpr std::chrono::seconds PEER_PAUSE_GUI_WAIT = peers::PEER_PAUSE_TIMEOUT - std::chrono::seconds(3);

// Words heard while window `own` was in front, from any thread: false when `hwnd` is not
// `own`; otherwise a stop phrase stops and any other words are sent as if typed, both
// posted to the GUI thread while the window lives.
bool take_spoken_words(FrameServices& frame, std::weak_ptr<bool> alive, std::int64_t own, std::int64_t hwnd,
                       const std::string& text);

// The window's peer handler: its Claude Code keeper answers status, pause and resume on the
// GUI thread; for a sibling window of this process it is also the way to pause it directly.
class WindowPeer final : public peers::PeerHandler,
                         public SiblingWindow,
                         public std::enable_shared_from_this<WindowPeer> {
 public:
  // `alive` is the window's token; the window must call withdraw() before it goes.
  WindowPeer(FrameServices& frame, std::weak_ptr<bool> alive, std::int64_t handle);

  // Registers with this process's peer pipe: the handler always, the taker of spoken words
  // and `host` (its Remote Control) for a project window.
  void register_window(bool project, std::shared_ptr<const peers::RemoteHost> host);
  void withdraw();

  std::optional<peers::StatusRecord> peer_status() override;
  peers::PauseRecord peer_pause() override;
  void peer_resume() override;
  void peer_pause_expired() override;

  // SiblingWindow, on the GUI thread; a window that has gone is neither updating nor paused.
  bool updating() const override;
  bool pause_as_sibling() override;
  void end_sibling_pause() override;
  bool is_window(const FrameServices& frame) const { return &frame == frame_; }

 private:
  FrameServices* frame_;
  std::weak_ptr<bool> alive_;
  std::int64_t handle_;
  std::shared_ptr<const peers::PromptTaker> taker_;
  std::shared_ptr<const peers::RemoteHost> host_;
};

}  // namespace vellora::ui
