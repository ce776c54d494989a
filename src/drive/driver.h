// The Self Drive driver of one conversation window, kept for the window's life. A drive
// begins inside a turn already running, when Claude calls start_drive (`attach`), and ends
// at end_drive or with the turn, whichever comes first: it is never left running after its
// turn. The driver owns the drive's narrator, channel and run, the briefing Claude gets, the
// choice of which of Claude's words are spoken at the end, the thinking tick and the wind-up.
// It calls no window code: its callbacks run on the thread that produced them. While a drive
// is live the engine's pre-tool hook refuses Claude Code's file-editing tools through it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "drive/drive_keys.h"
#include "drive/gate.h"
#include "drive/narrator.h"
#include "drive/run.h"
#include "engine/engine.h"
#include "selfdrive/channel.h"
#include "speech/reader_meter.h"

namespace vellora::selfdrive {

// How a drive behaves.
struct Options {
  std::optional<std::string> voice_name;  // nothing: the system voice
  int rate = 3;                           // -10 to 10
  std::string mode = std::string(STEP_BY_STEP);
  bool speak_waiting = true;  // questions end in "Continue?" and reminders are spoken
  bool rehearse = false;      // every channel this driver builds is a rehearsal channel
  bool silent = false;        // speaks only errors and the answers to the user's keys
  bool keys_pause = true;     // the user's own keys pause the drive
};

// The drive never started; the message says why.
class DriverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The prefix Claude Code gives the tools of the Self Drive tool server.
inline constexpr const char* DRIVING_PREFIX = "mcp__selfdrive__";

// The driver's waits, in seconds.
struct DriverTiming {
  double think_after = 3.0;     // quiet before a thinking tick
  double think_every = 4.0;     // between ticks
  double think_poll = 0.5;      // how often the tick looks
  double outside_after = 15.0;  // quiet before the remark on work away from the app
  double end_within = 90.0;     // the longest wait for a wind-up
  double claim_within = 10.0;   // the longest wait for the drive's keys
};

// What a driver builds its drives from; tests hand it their own.
struct DriverParts {
  // The narrator's parts for a drive's options.
  std::function<NarratorParts(const Options&)> narrator_parts;
  // A channel that acts, or a rehearsal channel.
  std::function<std::unique_ptr<Channel>(bool rehearse)> channel;
  // One thinking sound at full volume.
  std::function<void()> heartbeat;
  // Plays a named cue at full volume.
  std::function<void(std::string_view)> cue;
  // The window in front now.
  std::function<platform::WindowHandle()> front_window;
  GateTiming gate_timing;
  double confirm_seconds = 30;
  speech::Opener reader_opener;
  DriverTiming timing;
};

// The real parts: the system's voices, the keyboard-and-mouse and rehearsal channels of the
// desktop, the sound cues.
DriverParts real_driver_parts();

// What the driver uses of the conversation's engine: the turn's interrupt and the pre-tool
// guard. The driver never shuts the engine down.
struct BorrowedEngine {
  std::function<void()> interrupt;
  std::function<void(engine::ToolGuard)> set_tool_guard;
};

// One live drive: its narrator, channels and run, kept together so that whoever holds it
// (a tool call in flight) keeps all of them.
struct Drive {
  std::unique_ptr<Narrator> narrator;
  std::unique_ptr<Channel> channel;
  std::unique_ptr<Channel> handback;
  std::unique_ptr<Run> run;
  ~Drive();
};

class Driver {
 public:
  using OnLine = std::function<void(const std::string& text)>;
  using OnTakeOver = std::function<std::optional<std::string>(const std::string& prompt)>;

  explicit Driver(std::optional<Options> options = std::nullopt, OnLine on_line = nullptr,
                  OnTakeOver on_take_over = nullptr, std::shared_ptr<PauseWindow> pause_window = nullptr,
                  DriverParts parts = real_driver_parts());
  // Ends any drive without its account and waits for the driver's threads.
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Whether Claude may start a drive, and the mode of a drive that names none.
  std::atomic<bool> allowed{true};
  std::string default_mode() const;
  void set_default_mode(const std::string& mode);
  // The options the next drive starts from; the window refreshes the voice, rate and
  // speak_waiting after App settings.
  Options options() const;
  void set_voice(std::optional<std::string> voice_name, int rate, bool speak_waiting);

  // True exactly while a drive's run exists.
  bool active() const;
  bool busy() const;
  // The live drive, or nothing between drives.
  std::shared_ptr<Drive> drive() const;

  // Keeps the engine for drives to attach to and sets the driver's refusal as its tool guard.
  void borrow_engine(engine::Engine& engine);
  void borrow_engine(BorrowedEngine engine);
  // Forgets the engine, before it goes; a later abort interrupts nothing.
  void return_engine();
  // Nothing between drives; during one, the sentence refusing the tool.
  std::optional<std::string> tool_refusal(const std::optional<std::string>& tool_name) const;

  // Starts a drive in the turn in flight; returns the briefing once the drive's keys are held.
  std::string attach(const std::string& task, const std::string& mode = std::string(SUPERVISED), bool silent = false,
                     bool keys_pause = true, bool rehearse = false);
  // A rehearsal channel when asked or when the options rehearse, else one that acts.
  std::unique_ptr<Channel> new_channel(bool rehearse = false) const;

  void note_text(const std::string& text);
  void note_tool(const std::string& name);
  void turn_began();
  void set_busy(bool busy);
  // The turn is over: the drive ends with its account and handback, without waiting.
  void notify_turn_ended();
  // Ends the live drive and returns after its wind-up (at most the end wait); false when no
  // drive was live.
  bool end_drive(const std::string& summary = {}, bool failed = false);
  // Stops the drive audibly and cancels the turn; any thread.
  void abort();
  // Ends any drive at once without its account; harmless when repeated.
  void finish();

  // What the tools tell the user outside a drive, written and spoken by the window.
  void set_on_notice(OnLine on_notice);
  void notice(const std::string& text) const;
  void play_cue(std::string_view name) const;

  // Speaks a remark, logging a failure instead of raising.
  static void say_safely(Narrator& narrator, const std::string& text, bool interrupt = true, bool aloud = false);

 private:
  struct Signal;

  void interrupt_engine();
  void build(const std::string& task, const Options& options, bool rehearse);
  std::string opening_prompt(Channel& channel, const std::string& task, const Options& options) const;
  std::shared_ptr<Signal> turn_ended();
  // Ends the drive's run and shuts its narrator down on a thread of its own, after `first`.
  std::shared_ptr<Signal> wind_up(const char* name, std::shared_ptr<Drive> drive, std::function<void()> first);
  void failed(const std::string& error);
  void start_tick(std::shared_ptr<Signal> stop);
  void stop_tick();
  void tick(const std::shared_ptr<Signal>& stop);
  void wait_for_wrapup();
  void start_thread(const char* name, std::function<void()> work);
  void on_line(const std::string& text) const;

  DriverParts parts_;
  OnLine on_line_;
  OnLine on_notice_;
  OnTakeOver on_take_over_;
  std::shared_ptr<PauseWindow> pause_window_;

  mutable std::mutex mutex_;
  Options options_;
  std::string default_mode_ = std::string(SUPERVISED);
  std::shared_ptr<Drive> drive_;
  std::optional<std::string> held_text_;
  bool end_failed_ = false;
  std::optional<platform::WindowHandle> turn_window_;
  std::optional<std::string> outside_;
  bool outside_said_ = false;
  double last_tick_ = 0;
  std::shared_ptr<Signal> tick_stop_;
  std::shared_ptr<Signal> last_wrapup_;
  std::atomic<bool> busy_{false};
  // Read by the engine's guard, which must not reach the driver itself.
  std::shared_ptr<std::atomic<bool>> live_ = std::make_shared<std::atomic<bool>>(false);

  // The borrowed engine, shared with each run's stop so that a run kept by a tool call
  // never reaches the driver itself.
  struct Lent {
    std::mutex mutex;
    std::optional<BorrowedEngine> engine;
    void interrupt();
  };
  std::shared_ptr<Lent> lent_ = std::make_shared<Lent>();

  std::mutex threads_mutex_;
  std::condition_variable threads_changed_;
  int threads_ = 0;
};

// The saved preferences, read afresh each time: the voice (nothing for unset, empty or
// "System default"), the rate (3 for unset or anything but a whole number) and whether to
// speak while waiting (true when unset).
std::optional<std::string> voice();
int speed();
bool speak_waiting();
// Options from the saved preferences, with the caller's mode.
Options options(const std::string& mode = std::string(SUPERVISED));

// The refusal of a file-editing tool during a drive.
std::string refusal_sentence(const std::string& tool_name);

}  // namespace vellora::selfdrive
