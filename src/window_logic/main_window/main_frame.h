// The conversation window's behaviour without its widgets: sending prompts and the send
// queue, Stop, the activity timer's thinking sound, what each engine event does to the
// transcript, speech, cues and status bar, the usage figures, the welcome and the notices.
// The window supplies a FrameSurface (its widgets) and an engine::Controls (its engine);
// everything here runs on the GUI thread.
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "chat/transcript.h"
#include "conversation/plan_usage.h"
#include "engine/controls.h"
#include "engine/events.h"
#include "window_logic/main_window/event_listener.h"
#include "window_logic/main_window/status_bar.h"
#include "window_logic/main_window/welcome.h"

namespace vellora {

class ModelMenuLogic;
class RemoteControl;
class VoiceTurns;

// What the logic asks of the window it lives in.
class FrameSurface {
 public:
  virtual ~FrameSurface() = default;
  // Appends a message under a speaker label to the conversation; answers its body as it
  // is spoken.
  virtual std::string append(const std::string& label, const std::string& text) = 0;
  // The same under one of the program's own speakers.
  std::string append(chat::Who who, const std::string& text) { return append(std::string(chat::label_of(who)), text); }
  // Gives the latest message under a speaker label whose text is `before` the text `after`,
  // without a word.
  virtual void rewrite(const std::string& label, const std::string& before, const std::string& after) = 0;
  // Speaks a text at once through the screen reader.
  virtual void say(const std::string& text) = 0;
  // Writes a line under a speaker label ("System" when none is given) and speaks it.
  void notify(const std::string& text, const std::string& speaker = "System") {
    append(speaker.empty() ? "System" : speaker, text);
    say(text);
  }
  // Speaks a reply in whole paragraphs, queued behind any reply still being read.
  virtual void announce_reply(const std::string& text) = 0;
  virtual void play(const std::string& cue) = 0;
  virtual void play_heartbeat() = 0;
  // The thinking sound at full volume whatever the background volume rules say.
  virtual void play_heartbeat_full() { play_heartbeat(); }
  // A cue at full volume whatever the background volume rules say.
  virtual void play_full(const std::string& cue) { play(cue); }
  // A system notification when this is a background window that is hidden; nothing else.
  virtual void notify_while_hidden(const std::string& title, const std::string& text) {}
  // The state field of the status bar.
  virtual void set_status(const std::string& text) = 0;
  // The Stop button's state.
  virtual void set_busy(bool busy) = 0;
  // The elapsed field: whole seconds of the running turn, or nothing to clear it.
  virtual void show_elapsed(std::optional<long> seconds) = 0;
  virtual void start_activity_timer() = 0;
  virtual void stop_activity_timer() = 0;
  // Moves the caret to the start of the latest response.
  virtual void focus_response() = 0;
  virtual void focus_message_box() = 0;
  // Rewrites the mode, usage and model fields from the logic's texts.
  virtual void refresh_status_fields() = 0;
  // Runs `work` once after `ms` milliseconds on the GUI thread, in place of any earlier work
  // given here that has not run yet.
  virtual void start_usage_fallback(std::function<void()> work, int ms) = 0;
  // A fresh conversation in the same folder, without asking.
  virtual void new_conversation() = 0;
  virtual void toggle_remote_control() = 0;
  // Asks whether to restart without the user's configuration and does so on yes.
  virtual void offer_config_free_restart() = 0;
  // Shuts the engine down and forgets it.
  virtual void drop_engine() = 0;
  // Puts a prompt that could not be sent back into the message box, ahead of anything typed
  // there since.
  virtual void keep_draft(const std::string& text) = 0;
  // Starts Claude Code again after it ended by itself, resuming `session` when given and
  // keeping the conversation shown; false when it cannot be started now.
  virtual bool restart_claude(const std::optional<std::string>& session) = 0;
};

// What the window's parts may read of the window as it stands; they never change it here.
class FrameFacts {
 public:
  virtual ~FrameFacts() = default;
  // The window's engine, or nothing.
  virtual engine::Controls* engine() const = 0;
  // Whether replies and news are spoken as they come.
  virtual bool speaks_responses() const = 0;
  // The window's folder.
  virtual const std::string& folder() const = 0;
};

// The state field's word once a step is over: "Working" while the engine is busy, else
// "Ready".
std::string state_word(const engine::Controls* engine);

// The state field while Claude Code has ended and nothing has started it again.
inline constexpr const char* NOT_RUNNING_STATE = "Claude Code is not running";

inline constexpr int HEARTBEAT_DELAY = 1;
inline constexpr int HEARTBEAT_EVERY = 4;

// Said in the Assistant's voice when heard words have to wait for Claude.
inline constexpr const char* SPOKEN_QUEUED = "Claude is not ready yet. That will be sent as soon as it is.";

class FrameLogic : public FrameFacts, private EventFlow {
 public:
  explicit FrameLogic(FrameSurface& surface);

  // The window's engine, or nothing; the link must outlive its use here.
  void set_engine(engine::Controls* engine);
  engine::Controls* engine() const override { return engine_; }
  bool speaks_responses() const override { return speak_responses; }
  const std::string& folder() const override { return cwd; }

  // Display switches read when the window was built.
  bool speak_responses = true;
  bool responses_only = true;
  bool show_thinking = true;
  // Onboarding under way: no restart offer, no spoken welcome on ready.
  bool onboarding_under_way = false;
  // Where the window is: its role word and folder, for the welcome.
  std::string role = "project";
  std::string cwd;
  // The voice key's phrases while voice input is available, else nothing; whether the
  // Voice Assistant is on.
  std::optional<VoiceKeyWords> voice_key;
  bool voice_assistant_on = false;
  // Claude Code was looked for and not found: prompts are not taken.
  bool claude_missing = false;
  // Hands an address to the default browser; true when it opened.
  std::function<bool(const std::string& address)> open_address;

  // Each engine event goes, after the window's own handling, to every listener in the order
  // they were added; a listener must outlive its use here.
  void add_listener(EventListener& listener) { listeners_.push_back(&listener); }
  // The one filter in front of everything (the resumed-history load), or nothing.
  void set_filter(EventFilter* filter);
  // The window's permission mode, model and effort, read for the status fields and the
  // welcome (their engine events reach them as a listener).
  void set_models(ModelMenuLogic* models) { models_ = models; }
  // The window's Remote Control, asked for the welcome's notice.
  void set_remote(RemoteControl* remote) { remote_ = remote; }
  // The Assistant's voice turns (added as a listener too), or nothing: how a spoken turn
  // ends, its replies and its thinking sound go through them.
  void set_voice(VoiceTurns* voice) { voice_ = voice; }

  // A prompt typed in the message box (untrimmed).
  void on_send(const std::string& text);
  // Words the Assistant heard: shown as heard, sent with the spoken-prompt note. With
  // `after_turn` they replace a turn being interrupted and wait, unannounced, for its end.
  void send_spoken(const std::string& text, bool after_turn);
  // Sends what is queued while the engine takes it.
  void drain_send_queue();
  // The Stop button and the Stop command.
  void on_stop();
  // A spoken "stop": true when something was stopped.
  bool stop_by_voice();
  void discard_queued() { queue_.clear(); }
  // Whether a restart would lose anything: a prompt was exchanged, a turn runs, or prompts
  // wait in the queue.
  bool conversation_in_progress() const;
  // The engine is being replaced: a fresh turn state, the conversation being resumed (or
  // none) as the session.
  void restart_conversation(const std::optional<std::string>& resumed);
  std::size_t queued() const { return queue_.size(); }

  // Applies one engine event (on the GUI thread): past the filter, then the window's own
  // handling, then the listeners.
  void apply_event(const engine::Event& event);

  // One tick of the activity timer.
  void on_activity_tick();
  // Monotonic seconds now; the steady clock unless a test sets another.
  std::function<double()> clock;

  // The state field back to "Working" while the engine is busy, else "Ready".
  void show_state();
  // The texts of the mode, usage and model fields.
  std::string mode_field() const;
  std::string usage_field() const;
  std::string model_field() const;
  // The plan usage of a rate-limit event (nothing: it had no usable status).
  void note_plan_usage(const std::optional<plan_usage::Snapshot>& snap);
  // A context figure (a number, or nothing when Claude Code gave none).
  void note_context(const nlohmann::json& percent);
  // The Usage command.
  void view_usage();
  // Speaks the usage for one request of the Usage command, when it is still the latest.
  void speak_usage(long request, std::optional<double> context_percent);
  // Opens a web page, or tells its address under `speaker` when no browser opened.
  void open_page(const std::string& url, const std::string& what, const std::string& speaker);

  // Writes a line under a speaker label and speaks it.
  void notify(const std::string& text, const std::string& speaker = "System");
  // A notice under its title, and a system notification while the window is a hidden
  // background window.
  void alert(const std::string& text, const std::string& title);
  // Writes the welcome under "System" and holds it to be spoken.
  void show_welcome();
  // Speaks the held welcome once; `focus` focuses the message box first.
  void speak_held_welcome(bool focus);
  const std::optional<std::string>& held_welcome() const { return held_welcome_; }

  const std::optional<std::string>& session_id() const { return session_id_; }
  bool has_conversation() const { return has_conversation_; }
  bool got_reply() const { return got_reply_; }
  const std::vector<std::string>& reply_parts() const { return reply_parts_; }
  std::optional<double> context_percent() const { return context_percent_; }
  const std::optional<plan_usage::Snapshot>& plan_snapshot() const { return plan_; }

 private:
  // EventFlow
  void pass_on(const engine::Event& event) override;
  void resume() override { drain_send_queue(); }
  // The window's own handling of an event: transcript, speech, cues, status and queue.
  void apply_own(const engine::Event& event);
  bool can_send_now() const;
  bool really_send(const std::string& shown, const std::string& sent);
  void on_busy(bool busy);
  void on_assistant_text(const engine::ev::AssistantText& e);
  void on_thinking(const engine::ev::Thinking& e);
  void on_system(const engine::ev::System& e);
  void on_turn_complete(const engine::ev::Result& e);
  void report_shim(const std::string& path);
  void on_error(const engine::ev::Error& e);
  void on_retry(const engine::ev::System& e);
  // A prompt while Claude Code has ended: kept, and Claude Code started again for it.
  void send_after_end(const std::string& text);
  // "Ready", or the state that says Claude Code is not running.
  std::string idle_state() const;
  // The welcome's facts as they stand; the text is made from them.
  WelcomeFacts welcome_facts();
  // The parts of the facts that follow the mode, model and effort.
  void fill_model_facts(WelcomeFacts& facts) const;

  FrameSurface& surface_;
  engine::Controls* engine_ = nullptr;
  EventFilter* filter_ = nullptr;
  std::vector<EventListener*> listeners_;
  std::deque<std::pair<std::string, std::string>> queue_;  // (shown, sent)
  bool has_conversation_ = false;
  bool got_reply_ = false;
  std::vector<std::string> reply_parts_;
  std::optional<std::string> session_id_;
  std::optional<double> context_percent_;
  std::optional<plan_usage::Snapshot> plan_;
  long usage_request_ = 0;
  std::optional<std::string> held_welcome_;
  WelcomeFacts held_facts_;
  ModelMenuLogic* models_ = nullptr;
  RemoteControl* remote_ = nullptr;
  bool config_offer_made_ = false;
  bool shim_report_made_ = false;
  // Claude Code ended by itself; a restart for the next prompt is under way.
  bool claude_ended_ = false;
  bool restarting_ = false;
  double last_retry_notice_ = -1e9;
  std::optional<double> turn_start_;
  double last_heartbeat_ = 0;
  VoiceTurns* voice_ = nullptr;
};

// The sentence for the end of a turn, as `explain` words it, with Claude Code's details.
std::string turn_problem_line(const std::string& sentence, const std::vector<std::string>& errors);

}  // namespace vellora
