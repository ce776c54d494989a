// Remote Control hosting for one window: asking the window's engine to host the
// conversation for the vendor's phone and web apps (or to stop), keeping the state the
// engine last confirmed, telling the user what happened, and answering the Project
// Launcher's requests over the peer pipe to host this window's conversation. Everything
// runs on the GUI thread except `peer_turn_on`, which runs on a peer connection's thread
// and only posts its work and waits for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/events.h"
#include "processes/peers.h"
#include "store/setting.h"
#include "window_logic/main_window/event_listener.h"

namespace vellora {

// The address of the web app's Code page, as the two texts that name it write it.
inline constexpr const char* REMOTE_WEB_ADDRESS = "claude.ai/code";
inline constexpr const char* REMOTE_SPEAKER = "Remote Control";
// How long a peer's request waits for this window: the asker's wait less five seconds, so
// the answer reaches it before it gives up.
inline constexpr std::chrono::seconds REMOTE_PEER_WAIT = peers::PEER_REMOTE_TIMEOUT - std::chrono::seconds(5);
// The settings key that records that the one-time explanation was shown.
inline const Setting<bool> REMOTE_EXPLAINED{"remote_control_explained", false};

extern const char* const REMOTE_ENDED_NOTICE;
extern const char* const REMOTE_NEEDS_ENGINE;
extern const char* const REMOTE_OFF_NOTICE;
extern const char* const REMOTE_EXPLAIN_TITLE;
extern const char* const REMOTE_EXPLAIN_HEADING;

// The six reasons a peer's request is refused with (the error one is made with its words).
extern const char* const PEER_REASON_TIMED_OUT;
extern const char* const PEER_REASON_UPDATING;
extern const char* const PEER_REASON_NOT_RUNNING;
extern const char* const PEER_REASON_SWITCHED_OFF;
extern const char* const PEER_REASON_REPLACED;
std::string peer_reason_error(const std::string& error);

// The one-time explanation's text, with the clipboard paragraph when the link was copied.
std::string remote_explanation(bool copied);
// The notice that hosting is on, with the clipboard sentence when the link was copied.
std::string remote_on_notice(bool copied);

// What Remote Control asks of its window (GUI thread, except `post`, from any thread).
class RemoteSurface {
 public:
  virtual ~RemoteSurface() = default;
  virtual bool has_engine() const = 0;
  // Asks the engine to host (with the listed name) or to stop; the answer comes later.
  virtual void request_remote(bool enable, const std::string& name) = 0;
  // Whether a Claude Code update has paused the window's engine.
  virtual bool engine_paused() const = 0;
  virtual std::string cwd() const = 0;
  virtual void refresh_title() = 0;
  virtual void set_status(const std::string& text) = 0;
  virtual void notify(const std::string& text, const std::string& speaker) = 0;
  virtual void alert(const std::string& text, const std::string& title) = 0;
  virtual void send_launcher_opening() = 0;
  // Puts the session link on the clipboard; false when it could not.
  virtual bool copy_link(const std::string& link) = 0;
  // Shows the one-time explanation modally.
  virtual void explain(bool copied) = 0;
};

// Runs work on the GUI thread while the window lives; called from any thread, so it must
// hold nothing of the window but a token that tells whether it still exists.
using GuiPoster = std::function<void(std::function<void()> work)>;

class RemoteControl : public EventListener {
 public:
  // `automatic`: ask for hosting for every new engine; `launcher`: the window is the
  // Project Launcher.
  RemoteControl(RemoteSurface& surface, GuiPoster post, bool automatic, bool launcher);
  ~RemoteControl() override;
  RemoteControl(const RemoteControl&) = delete;
  RemoteControl& operator=(const RemoteControl&) = delete;

  // Hosting, as the engine last confirmed it; read from any thread.
  bool active() const { return active_->load(); }
  // The same answer for work that may outlive this object, such as an engine's tools.
  std::function<bool()> active_reader() const {
    return [flag = active_] { return flag->load(); };
  }
  bool automatic() const { return auto_; }
  // The session link while hosting.
  const std::optional<std::string>& url() const { return url_; }
  // The name the phone lists this window under.
  std::string listed_name() const;

  // The Sessions menu's switch and the typed "/remote-control" and "/rc".
  void on_menu();
  // Each `ready` (after the window's own handling of it), the engine's answers to hosting
  // requests and the bridge state.
  void on_event(const engine::Event& event) override;
  void on_ready();
  // The engine's answer to a hosting request.
  void on_answer(const engine::ev::RemoteControl& answer);
  // The state of the link to the phone, while hosting.
  void on_bridge_state(const std::string& state);
  // Before the window builds a new engine in place of the one it had.
  void on_engine_replaced();
  // Just before a Claude Code update shuts the engine down.
  void on_engine_paused();
  // The notice for the next welcome when hosting ended with the previous conversation;
  // taking it clears it.
  std::optional<std::string> take_ended_notice();

  // The Project Launcher's request for the folder `folder`: nothing when it is not this
  // window's folder, else the answer. Runs on a peer connection's thread and blocks up to
  // the peer wait.
  std::optional<peers::RemoteAnswer> peer_turn_on(const std::string& folder);
  // The host to register with the peer pipe; it stays safe to call after this object has
  // gone (it then answers nothing).
  std::shared_ptr<const peers::RemoteHost> peer_host() const { return host_; }
  // The window's folder as the peer side compares it; set whenever the folder changes.
  void set_folder(const std::string& folder);
  // How long a peer's request waits for this window (REMOTE_PEER_WAIT unless a test says).
  void set_peer_wait(std::chrono::milliseconds wait);

 private:
  struct Waiter {
    std::mutex mutex;
    std::condition_variable settled_cv;
    bool settled = false;
    peers::RemoteAnswer answer;
    void settle(peers::RemoteAnswer given);
  };
  struct Shared;

  void request(bool enable);
  void set_active(bool on);
  void settle_waiters(const peers::RemoteAnswer& answer);
  void peer_request_on_gui(const std::shared_ptr<Waiter>& waiter);

  RemoteSurface& surface_;
  std::shared_ptr<std::atomic<bool>> active_ = std::make_shared<std::atomic<bool>>(false);
  std::optional<std::string> url_;
  std::optional<std::string> ended_notice_;
  bool auto_;
  bool launcher_;
  bool greet_ = false;
  bool restore_ = false;
  bool explain_ = false;
  // Whether the request in flight was the user's own (only then the link is copied).
  bool user_asked_ = false;
  std::vector<std::shared_ptr<Waiter>> waiters_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<const peers::RemoteHost> host_;
};

}  // namespace vellora
