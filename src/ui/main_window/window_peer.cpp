#include "ui/main_window/window_peer.h"

#include "conversation/prompt.h"

#include "ui/gui_post.h"
#include "window_logic/main_window/main_frame.h"

namespace vellora::ui {

bool take_spoken_words(FrameServices& frame, std::weak_ptr<bool> alive, std::int64_t own, std::int64_t hwnd,
                       const std::string& text) {
  if (hwnd != own) return false;
  FrameServices* window = &frame;
  if (voice::wants_stop(text)) {
    post_while_alive(std::move(alive), [window] { window->logic().stop_by_voice(); });
  } else {
    post_while_alive(std::move(alive), [window, text] { window->logic().on_send(text); });
  }
  return true;
}

WindowPeer::WindowPeer(FrameServices& frame, std::weak_ptr<bool> alive, std::int64_t handle)
    : frame_(&frame), alive_(std::move(alive)), handle_(handle) {}

void WindowPeer::register_window(bool project, std::shared_ptr<const peers::RemoteHost> host) {
  peers::serve(shared_from_this());
  if (!project) return;
  // Words spoken with this window in front: a stop phrase stops, any other words are taken
  // as if typed, on the GUI thread.
  taker_ = std::make_shared<const peers::PromptTaker>(
      [alive = alive_, frame = frame_, own = handle_](std::int64_t hwnd, const std::string& text) {
        return take_spoken_words(*frame, alive, own, hwnd, text);
      });
  peers::take_prompts(taker_);
  host_ = std::move(host);
  peers::host_remote(host_);
}

void WindowPeer::withdraw() { peers::withdraw(shared_from_this(), taker_, host_); }

std::optional<peers::StatusRecord> WindowPeer::peer_status() {
  return on_gui_within<peers::StatusRecord>(
      alive_, [frame = frame_] { return frame->updates().status_record(); }, PEER_STATUS_GUI_WAIT);
}

peers::PauseRecord WindowPeer::peer_pause() {
  std::optional<peers::PauseRecord> answer;
  try {
    answer = on_gui_within<peers::PauseRecord>(
        alive_, [frame = frame_] { return frame->updates().pause_for_another(); }, PEER_PAUSE_GUI_WAIT);
  } catch (...) {
    answer.reset();
  }
  if (answer) return *answer;
  // Posted work runs in order: a pause that still happens after the wait gave up is undone
  // right after it, since no resume will follow.
  post_while_alive(alive_, [frame = frame_] { frame->updates().end_pause_for_another(PAUSE_TOO_LATE_NOTICE); });
  return {};
}

void WindowPeer::peer_resume() {
  post_while_alive(alive_, [frame = frame_] { frame->updates().end_pause_for_another(UPDATE_FINISHED_NOTICE); });
}

void WindowPeer::peer_pause_expired() {
  post_while_alive(alive_, [frame = frame_] { frame->updates().end_pause_for_another(PAUSE_EXPIRED_NOTICE); });
}

bool WindowPeer::updating() const { return !alive_.expired() && frame_->updates().updating; }

bool WindowPeer::pause_as_sibling() { return !alive_.expired() && frame_->updates().pause_as_sibling(); }

void WindowPeer::end_sibling_pause() {
  if (!alive_.expired()) frame_->updates().end_sibling_pause();
}

}  // namespace vellora::ui
