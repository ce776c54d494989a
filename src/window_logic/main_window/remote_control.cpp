#include "window_logic/main_window/remote_control.h"

#include <filesystem>

#include "platform/files.h"
#include "projects/folder_links.h"
#include "projects/remote_names.h"
#include "store/settings.h"

namespace vellora {

const char* const REMOTE_ENDED_NOTICE =
    "Remote Control was switched off with the previous conversation. Turn it on again from the Sessions menu to "
    "reach this one.";
const char* const REMOTE_NEEDS_ENGINE = "Remote Control needs Claude to be running in this window first.";
const char* const REMOTE_OFF_NOTICE =
    "Remote Control is off. This conversation is no longer reachable from your phone.";
const char* const REMOTE_EXPLAIN_TITLE = "Remote Control";
const char* const REMOTE_EXPLAIN_HEADING = "Remote Control is on for this conversation.";

const char* const PEER_REASON_TIMED_OUT = "Claude did not answer in time.";
const char* const PEER_REASON_UPDATING = "Claude is being updated there.";
const char* const PEER_REASON_NOT_RUNNING = "Claude is not running there.";
const char* const PEER_REASON_SWITCHED_OFF = "Claude switched it off.";
const char* const PEER_REASON_REPLACED = "That window started a new conversation.";

std::string peer_reason_error(const std::string& error) { return "Claude said: " + error; }

std::string remote_explanation(bool copied) {
  std::vector<std::string> paragraphs = {
      std::string("This conversation now appears in the Claude app on your phone, and at ") + REMOTE_WEB_ADDRESS +
          ", under Code as Vellora and the folder name. You can carry on from either place: a message sent from the "
          "phone appears here as it arrives, and every reply appears in both.",
      "When Claude asks permission to do something, the question reaches your phone as well as this window. Answer "
      "it in whichever you have to hand and the other one withdraws it.",
      "Remote Control belongs to this conversation. Starting a new one, resuming an old one or changing folder ends "
      "it, and you switch it on again from the Sessions menu. Closing the window ends it too, though the Claude app "
      "can take a while to stop listing it.",
      "This PC must stay awake for any of it, though a locked screen is fine.",
  };
  if (copied) paragraphs.emplace_back("The link to this session is on the clipboard.");
  paragraphs.emplace_back(
      "You are seeing this because it is the first time. It will not appear again: Remote Control is on the "
      "Sessions menu, and the window title says when it is on.");
  std::string text;
  for (const auto& paragraph : paragraphs) text += (text.empty() ? "" : "\n\n") + paragraph;
  return text;
}

std::string remote_on_notice(bool copied) {
  std::string text = std::string("Remote Control is on. In the Claude app on your phone, or at ") + REMOTE_WEB_ADDRESS +
                     ", this conversation is listed under Code. Messages from there appear here as they arrive, and "
                     "approvals can be answered in either place.";
  if (copied) text += " The session link is copied to the clipboard.";
  return text;
}

// What the peer connection's thread shares with the window: the folder it compares
// against, the way to the GUI thread and, on the GUI thread only, the owner while it lives.
struct RemoteControl::Shared {
  std::mutex mutex;
  std::string folder;
  GuiPoster post;
  RemoteControl* owner = nullptr;  // read and cleared on the GUI thread only
  std::chrono::milliseconds wait{REMOTE_PEER_WAIT};
};

void RemoteControl::Waiter::settle(peers::RemoteAnswer given) {
  {
    std::lock_guard lock(mutex);
    if (settled) return;
    answer = std::move(given);
    settled = true;
  }
  settled_cv.notify_all();
}

RemoteControl::RemoteControl(RemoteSurface& surface, GuiPoster post, bool automatic, bool launcher)
    : surface_(surface), auto_(automatic), launcher_(launcher), shared_(std::make_shared<Shared>()) {
  shared_->post = std::move(post);
  shared_->owner = this;
  shared_->folder = surface_.cwd();
  // The host holds only the shared part, so a request that comes while the window closes
  // finds no owner and times out rather than reaching a freed window.
  host_ = std::make_shared<const peers::RemoteHost>(
      [shared = shared_](const std::string& folder) -> std::optional<peers::RemoteAnswer> {
        std::chrono::milliseconds wait;
        {
          std::lock_guard lock(shared->mutex);
          if (!folder_links::same_folder(folder, shared->folder)) return std::nullopt;
          wait = shared->wait;
        }
        auto waiter = std::make_shared<Waiter>();
        shared->post([shared, waiter] {
          if (shared->owner) shared->owner->peer_request_on_gui(waiter);
        });
        std::unique_lock lock(waiter->mutex);
        if (!waiter->settled_cv.wait_for(lock, wait, [&] { return waiter->settled; })) {
          waiter->settled = true;  // a late answer finds it settled and is dropped
          return peers::RemoteAnswer{false, "", PEER_REASON_TIMED_OUT};
        }
        return waiter->answer;
      });
}

RemoteControl::~RemoteControl() { shared_->owner = nullptr; }

void RemoteControl::set_folder(const std::string& folder) {
  std::lock_guard lock(shared_->mutex);
  shared_->folder = folder;
}

void RemoteControl::set_peer_wait(std::chrono::milliseconds wait) {
  std::lock_guard lock(shared_->mutex);
  shared_->wait = wait;
}

std::optional<peers::RemoteAnswer> RemoteControl::peer_turn_on(const std::string& folder) { return (*host_)(folder); }

std::string RemoteControl::listed_name() const {
  if (launcher_) return launcher_name();
  const std::string cwd = surface_.cwd();
  auto normal = platform::to_path(cwd).lexically_normal();
  std::string last = platform::path_string(normal.filename());
  if (last.empty()) last = platform::path_string(normal.parent_path().filename());
  return project_name(last.empty() ? cwd : last);
}

void RemoteControl::set_active(bool on) {
  if (active_->exchange(on) != on) surface_.refresh_title();
}

void RemoteControl::request(bool enable) {
  surface_.set_status(enable ? "Turning Remote Control on..." : "Turning Remote Control off...");
  surface_.request_remote(enable, enable ? listed_name() : std::string());
}

void RemoteControl::on_menu() {
  if (!surface_.has_engine()) {
    surface_.notify(REMOTE_NEEDS_ENGINE, REMOTE_SPEAKER);
    return;
  }
  if (active()) {
    auto_ = false;  // switched off by hand: the window stops asking by itself
  } else {
    explain_ = !read(REMOTE_EXPLAINED);
  }
  user_asked_ = true;
  request(!active());
}

void RemoteControl::on_event(const engine::Event& event) {
  namespace ev = engine::ev;
  std::visit(engine::overloaded{
                 [&](const ev::Ready&) { on_ready(); },
                 [&](const ev::RemoteControl& e) { on_answer(e); },
                 [&](const ev::System& e) {
                   if (e.subtype == "bridge_state") on_bridge_state(e.state);
                 },
                 [](const auto&) {},
             },
             event);
}

void RemoteControl::on_ready() {
  if (launcher_) greet_ = true;
  if ((auto_ || restore_) && !active()) {
    restore_ = false;
    user_asked_ = false;
    request(true);
  }
}

void RemoteControl::settle_waiters(const peers::RemoteAnswer& answer) {
  auto waiting = std::move(waiters_);
  waiters_.clear();
  for (const auto& waiter : waiting) waiter->settle(answer);
}

void RemoteControl::on_answer(const engine::ev::RemoteControl& answer) {
  const bool explain = explain_;
  explain_ = false;
  const bool user_asked = user_asked_;
  user_asked_ = false;
  if (answer.error) {
    url_.reset();
    set_active(false);
    settle_waiters({false, "", peer_reason_error(*answer.error)});
    surface_.set_status("Remote Control is off");
    surface_.alert("Could not turn Remote Control on. Claude said: " + *answer.error, REMOTE_SPEAKER);
    return;
  }
  set_active(answer.enabled);
  url_ = answer.enabled ? answer.url : std::nullopt;
  if (!waiters_.empty()) {
    settle_waiters(answer.enabled ? peers::RemoteAnswer{true, listed_name(), ""}
                                  : peers::RemoteAnswer{false, "", PEER_REASON_SWITCHED_OFF});
  }
  if (!answer.enabled) {
    surface_.set_status("Remote Control is off");
    surface_.notify(REMOTE_OFF_NOTICE, REMOTE_SPEAKER);
    return;
  }
  surface_.set_status("Remote Control is on");
  if (greet_) {
    greet_ = false;
    surface_.send_launcher_opening();
  }
  // The link goes to the clipboard only when the user switched hosting on: an automatic
  // request (a new engine, the end of an update, a peer's request) must not replace what
  // the user has on the clipboard.
  bool copied = false;
  if (user_asked && url_ && !url_->empty()) copied = surface_.copy_link(*url_);
  if (explain) {
    try {
      save(REMOTE_EXPLAINED, true);
    } catch (const std::exception&) {
      // Shown all the same; a later switch-on may show it again.
    }
    surface_.explain(copied);
    return;
  }
  surface_.notify(remote_on_notice(copied), REMOTE_SPEAKER);
}

void RemoteControl::on_bridge_state(const std::string& state) {
  if (!active() || state == "ready" || state == "connected") return;
  surface_.alert("Remote Control connection: " + state + ".", REMOTE_SPEAKER);
}

void RemoteControl::on_engine_replaced() {
  ended_notice_ = active() && !auto_ ? std::optional<std::string>(REMOTE_ENDED_NOTICE) : std::nullopt;
  settle_waiters({false, "", PEER_REASON_REPLACED});
  set_active(false);
  url_.reset();
  restore_ = false;
  explain_ = false;
  user_asked_ = false;
}

void RemoteControl::on_engine_paused() {
  restore_ = active();
  set_active(false);
  url_.reset();
}

std::optional<std::string> RemoteControl::take_ended_notice() {
  auto notice = std::move(ended_notice_);
  ended_notice_.reset();
  return notice;
}

void RemoteControl::peer_request_on_gui(const std::shared_ptr<Waiter>& waiter) {
  if (surface_.engine_paused()) {
    waiter->settle({false, "", PEER_REASON_UPDATING});
  } else if (!surface_.has_engine()) {
    waiter->settle({false, "", PEER_REASON_NOT_RUNNING});
  } else if (active()) {
    waiter->settle({true, listed_name(), ""});
  } else {
    // No explanation for a peer's request, and `auto` stays as it was.
    const bool had_waiters = !waiters_.empty();
    waiters_.push_back(waiter);
    if (!had_waiters) request(true);
  }
}

}  // namespace vellora
