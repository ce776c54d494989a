#include "ui/window_peer.h"

#include "claude_code/claude_processes.h"
#include "platform/process_info.h"
#include "ui/frame_companions.h"
#include "ui/gui_post.h"
#include "ui/main_frame.h"
#include "ui/native_transcript.h"
#include "ui/wx_text.h"

namespace vellora::ui {

WindowPeer::WindowPeer(MainFrame& frame, std::weak_ptr<bool> alive, std::int64_t handle)
    : frame_(&frame), alive_(std::move(alive)), handle_(handle) {}

void WindowPeer::register_window(bool project, std::shared_ptr<const peers::RemoteHost> host) {
  peers::serve(shared_from_this());
  if (!project) return;
  // Words spoken with this window in front: taken as if typed, on the GUI thread.
  taker_ = std::make_shared<const peers::PromptTaker>(
      [alive = alive_, frame = frame_, own = handle_](std::int64_t hwnd, const std::string& text) {
        if (hwnd != own) return false;
        post_while_alive(alive, [frame, text] { frame->logic().on_send(text); });
        return true;
      });
  peers::take_prompts(taker_);
  host_ = std::move(host);
  peers::host_remote(host_);
}

void WindowPeer::withdraw() { peers::withdraw(shared_from_this(), taker_, host_); }

std::optional<peers::StatusRecord> WindowPeer::peer_status() {
  return on_gui_within<peers::StatusRecord>(
      alive_,
      [frame = frame_] {
        // Updating: an update or install runs here, or the window is paused for another's.
        return peers::StatusRecord{static_cast<int>(platform::current_process_id()),
                                   frame->GetTitle().ToStdString(wxConvUTF8),
                                   frame->logic().engine() != nullptr && frame->logic().engine()->is_busy(),
                                   frame->companions().updates().updating || frame->engine_paused()};
      },
      PEER_STATUS_GUI_WAIT);
}

peers::PauseRecord WindowPeer::peer_pause() {
  const auto paused = on_gui_within<peers::PauseRecord>(
      alive_,
      [frame = frame_] {
        // The session's Claude Code processes, named before they are told to end.
        const auto pids = own_claude_pids(static_cast<int>(platform::current_process_id()));
        frame->pause_for_update();
        return peers::PauseRecord{true, pids};
      },
      PEER_PAUSE_GUI_WAIT);
  if (paused) return *paused;
  // A pause that ran just after the wait gave up is undone, since no resume will follow.
  post_while_alive(alive_, [frame = frame_] { frame->resume_after_update(); });
  return {};
}

void WindowPeer::peer_resume() {
  post_while_alive(alive_, [frame = frame_] { frame->resume_after_update(); });
}

}  // namespace vellora::ui
