#include "drive/driver.h"

#include <chrono>
#include <map>

#include "chat/reply_speech.h"
#include "drive/doctrine.h"
#include "drive/drive_choices.h"
#include "platform/desktop_windows.h"
#include "platform/workers.h"
#include "selfdrive/desktop_channel.h"
#include "selfdrive/native_channel.h"
#include "selfdrive/tray.h"
#include "sounds/cues.h"
#include "store/applog.h"
#include "store/settings.h"
#include "text/text_case.h"
#include "text/text_trim.h"

namespace vellora::selfdrive {

// A flag one thread sets and others wait for.
struct Driver::Signal {
  std::mutex mutex;
  std::condition_variable changed;
  bool set = false;
  std::thread::id owner;

  void raise() {
    std::lock_guard lock(mutex);
    set = true;
    changed.notify_all();
  }
  bool is_set() {
    std::lock_guard lock(mutex);
    return set;
  }
  // True once set; false after `seconds`.
  bool wait(double seconds) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return set; });
  }
};

namespace {

// The phrase for work Claude does away from the target.
std::string outside_phrase(const std::string& tool) {
  static const std::map<std::string, std::string> phrases = {
      {"Bash", "Running a command"},
      {"PowerShell", "Running a command"},
      {"WebFetch", "Looking something up online"},
      {"WebSearch", "Looking something up online"},
      {"Read", "Reading files"},
      {"Grep", "Reading files"},
      {"Glob", "Reading files"},
      {"Edit", "Editing files"},
      {"Write", "Editing files"},
  };
  const auto found = phrases.find(tool);
  return found == phrases.end() ? "Working on something" : found->second;
}

bool is_mode(const std::string& mode) {
  for (const auto m : MODES) {
    if (m == mode) return true;
  }
  return false;
}

std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an unknown failure";
  }
}

std::string mode_paragraph(const Options& options) {
  if (options.mode == STEP_BY_STEP) {
    return "STEP BY STEP: every action waits until the user answers it with the continue key or the skip key.";
  }
  if (options.mode == SUPERVISED) {
    return "SUPERVISED: only actions that spend money, send, delete or overwrite wait for the user; all others go "
           "ahead unasked, so choose their descriptions with care.";
  }
  return std::string("UNATTENDED: no question reaches the user, not even for an action that cannot be undone, ") +
         (options.silent ? "because nothing can be asked while the drive is silent, although the user is present."
                         : "because the user is away.") +
         " Keep strictly to the task, and stop instead of guessing.";
}

// The keyboard-and-mouse channel's waits and repeated presses take the run's stop and pause.
// The drive holds the run and its channel together, so the run is there for every call.
void take_stop_and_pause(NativeChannel& channel, Run& run) {
  channel.between_presses([&run] {
    try {
      run.wait_out_pause();
      return !run.aborted();
    } catch (const Aborted&) {
      return false;
    }
  });
  channel.wait_checks(
      [&run] {
        if (run.aborted()) throw Aborted("Run aborted.");
      },
      [&run] { run.wait_out_pause(); });
}

}  // namespace

Drive::~Drive() {
  run.reset();
  handback.reset();
  channel.reset();
  narrator.reset();
}

DriverParts real_driver_parts() {
  DriverParts parts;
  parts.narrator_parts = [](const Options& options) { return real_narrator_parts(options.voice_name, options.rate); };
  parts.channel = [](bool rehearse) -> std::unique_ptr<Channel> {
    if (rehearse) return std::make_unique<RehearsalChannel>();
    return std::make_unique<NativeChannel>();
  };
  parts.heartbeat = [] { sounds::play_heartbeat_full(); };
  parts.cue = [](std::string_view name) { sounds::play_full(name); };
  parts.front_window = [] { return platform::foreground_window(); };
  return parts;
}

Driver::Driver(std::optional<Options> options, OnLine on_line, OnTakeOver on_take_over,
               std::shared_ptr<PauseWindow> pause_window, DriverParts parts)
    : parts_(std::move(parts)), on_line_(std::move(on_line)), on_take_over_(std::move(on_take_over)),
      pause_window_(std::move(pause_window)), options_(options ? *options : Options()) {}

Driver::~Driver() {
  finish();
  return_engine();
  std::unique_lock lock(threads_mutex_);
  threads_changed_.wait_for(lock, std::chrono::duration<double>(parts_.timing.end_within),
                            [this] { return threads_ == 0; });
}

void Driver::start_thread(const char* name, std::function<void()> work) {
  {
    std::lock_guard lock(threads_mutex_);
    ++threads_;
  }
  try {
    platform::workers::start(name, [this, work = std::move(work)] {
      struct Leave {
        Driver& driver;
        ~Leave() {
          std::lock_guard lock(driver.threads_mutex_);
          --driver.threads_;
          driver.threads_changed_.notify_all();
        }
      } leave{*this};
      work();
    });
  } catch (...) {
    std::lock_guard lock(threads_mutex_);
    --threads_;
    threads_changed_.notify_all();
    throw;
  }
}

void Driver::on_line(const std::string& text) const {
  if (!on_line_) return;
  try {
    on_line_(text);
  } catch (const std::exception& error) {
    log_line(std::string("driver: a transcript line was lost: ") + error.what());
  }
}

void Driver::set_on_notice(OnLine on_notice) {
  std::lock_guard lock(mutex_);
  on_notice_ = std::move(on_notice);
}

void Driver::notice(const std::string& text) const {
  OnLine told;
  {
    std::lock_guard lock(mutex_);
    told = on_notice_;
  }
  if (told) told(text);
}

void Driver::play_cue(std::string_view name) const {
  if (parts_.cue) parts_.cue(name);
}

std::string Driver::default_mode() const {
  std::lock_guard lock(mutex_);
  return default_mode_;
}

void Driver::set_default_mode(const std::string& mode) {
  std::lock_guard lock(mutex_);
  default_mode_ = mode;
}

Options Driver::options() const {
  std::lock_guard lock(mutex_);
  return options_;
}

void Driver::set_voice(std::optional<std::string> voice_name, int rate, bool speak_waiting) {
  std::lock_guard lock(mutex_);
  options_.voice_name = std::move(voice_name);
  options_.rate = rate;
  options_.speak_waiting = speak_waiting;
}

bool Driver::active() const {
  std::lock_guard lock(mutex_);
  return drive_ != nullptr;
}

bool Driver::busy() const { return busy_; }

std::shared_ptr<Drive> Driver::drive() const {
  std::lock_guard lock(mutex_);
  return drive_;
}

std::string refusal_sentence(const std::string& tool_name) {
  return "Refused: " + tool_name +
         " is not available while a Self Drive is under way. Note the problem, carry on with the drive, and make the "
         "change after end_drive.";
}

void Driver::borrow_engine(engine::Engine& engine) {
  engine::Engine* lent = &engine;
  borrow_engine(BorrowedEngine{[lent] { lent->interrupt(); },
                               [lent](engine::ToolGuard guard) { lent->set_tool_guard(std::move(guard)); }});
}

void Driver::borrow_engine(BorrowedEngine engine) {
  if (engine.set_tool_guard) {
    engine.set_tool_guard([live = live_](const std::optional<std::string>& tool) -> std::optional<std::string> {
      if (!*live) return std::nullopt;
      return refusal_sentence(tool.value_or("that tool"));
    });
  }
  std::lock_guard lock(engine_mutex_);
  engine_ = std::move(engine);
}

void Driver::return_engine() {
  std::lock_guard lock(engine_mutex_);
  engine_.reset();
}

std::optional<std::string> Driver::tool_refusal(const std::optional<std::string>& tool_name) const {
  if (!*live_) return std::nullopt;
  return refusal_sentence(tool_name.value_or("that tool"));
}

void Driver::interrupt_engine() {
  std::lock_guard lock(engine_mutex_);
  if (engine_ && engine_->interrupt) engine_->interrupt();
}

std::unique_ptr<Channel> Driver::new_channel(bool rehearse) const {
  return parts_.channel(rehearse || options().rehearse);
}

void Driver::say_safely(Narrator& narrator, const std::string& text, bool interrupt, bool aloud) {
  try {
    narrator.say(text, interrupt, std::nullopt, false, false, aloud);
  } catch (const std::exception& error) {
    log_line(std::string("driver: remark not spoken: ") + error.what());
  }
}

void Driver::build(const std::string& task, const Options& options, bool rehearse) {
  auto drive = std::make_shared<Drive>();
  try {
    drive->narrator = std::make_unique<Narrator>(parts_.narrator_parts(options), options.silent);
  } catch (const NarrationError& error) {
    throw DriverError(error.what());
  }
  drive->channel = new_channel(rehearse);
  if (rehearse && !options.rehearse) drive->handback = parts_.channel(false);
  RunOptions run_options;
  run_options.mode = options.mode;
  run_options.on_take_over = on_take_over_;
  run_options.speak_waiting = options.speak_waiting;
  run_options.on_abort = [this] { interrupt_engine(); };
  run_options.pause_window = pause_window_;
  run_options.wait_for_reader = options.silent;
  run_options.keys_pause = options.keys_pause;
  run_options.handback_channel = drive->handback.get();
  run_options.user_mode = default_mode();
  run_options.confirm_seconds = parts_.confirm_seconds;
  run_options.gate_timing = parts_.gate_timing;
  run_options.reader_opener = parts_.reader_opener;
  drive->run = std::make_unique<Run>(*drive->narrator, *drive->channel, task, run_options);
  if (auto* native = dynamic_cast<NativeChannel*>(drive->channel.get())) take_stop_and_pause(*native, *drive->run);
  const std::string channel_name = drive->channel->name();
  const std::string speech_name = drive->narrator->channel_name();
  {
    std::lock_guard lock(mutex_);
    drive_ = drive;
    *live_ = true;
  }
  on_line("Task: " + task);
  on_line("Channel: " + channel_name + ". Speech: " + speech_name + ".");
}

std::string Driver::opening_prompt(Channel& channel, const std::string& task, const Options& options) const {
  std::string text = "Task: " + task + "\n\n" + mode_paragraph(options);
  if (options.silent) {
    text +=
        " SILENT: none of your actions or words are voiced, the say tool is not heard, and only the user's screen "
        "reader is. Actions already wait for that screen reader, so add no waits of your own for speech. When the "
        "task proves impossible, end with end_drive, failed set and the cause given as the summary, which is then "
        "spoken.";
  }
  if (!options.keys_pause) {
    text +=
        " THE USER'S KEYS DO NOT PAUSE THIS DRIVE: the user presses keys in the target during the task without any "
        "notice. After a step that needs such a press, wait for its effect and read the target again before "
        "acting.";
  }
  if (!channel.acts()) {
    text +=
        " REHEARSAL: nothing is performed, and every action reports that it was not sent, as expected. Still go "
        "through the complete task, describing each step as if it were real, so that the user can judge the plan.";
  }
  text += "\n\nWindows open right now:\n";
  try {
    std::string lines;
    for (const auto& target : channel.list_targets()) lines += "  " + target.listing() + "\n";
    const auto tray = channel.list_tray();
    if (!tray.empty()) lines += "  " + tray_listing(tray) + "\n";
    text += lines;
  } catch (const std::exception& error) {
    log_line(std::string("driver: the windows could not be listed: ") + error.what());
    text += "  (could not be read; call list_targets)\n";
  }
  text += "\nChoose the one the task names and get on with it.";
  return text;
}

std::string Driver::attach(const std::string& task, const std::string& mode, bool silent, bool keys_pause,
                           bool rehearse) {
  {
    std::lock_guard lock(engine_mutex_);
    if (!engine_) throw DriverError("No conversation engine to drive from. borrow_engine first.");
  }
  if (active()) {
    throw DriverError(
        "A drive is already under way. Carry on with it, or call end_drive first to start a different one.");
  }
  if (!is_mode(mode)) throw DriverError("Unknown Self Drive mode: '" + mode + "'");
  if (silent && mode != UNATTENDED) throw DriverError("A silent drive cannot ask anything, so it must be unattended.");
  if (!keys_pause && !silent) throw DriverError("Only a silent drive can let the user's keys through without pausing.");
  if (silent && rehearse) throw DriverError("A rehearsal is spoken so the plan can be heard, so it cannot be silent.");
  Options options;
  {
    std::lock_guard lock(mutex_);
    options_.mode = mode;
    options_.silent = silent;
    options_.keys_pause = keys_pause;
    options = options_;
  }
  wait_for_wrapup();
  build(task, options, rehearse);
  auto drive = this->drive();
  {
    std::lock_guard lock(mutex_);
    outside_.reset();
    outside_said_ = false;
  }
  set_busy(true);
  auto stop = std::make_shared<Signal>();
  {
    std::lock_guard lock(mutex_);
    tick_stop_ = stop;
  }
  start_tick(stop);
  std::string trimmed_doctrine = trim_white_space(DOCTRINE);
  const std::string briefing = trimmed_doctrine + "\n\n" + opening_prompt(*drive->channel, task, options);

  // The opening is spoken on a thread of its own; the answer waits only for the keys.
  struct Claim {
    std::mutex mutex;
    std::condition_variable changed;
    bool claimed = false;
    bool done = false;
    std::optional<std::string> failure;
  };
  auto claim = std::make_shared<Claim>();
  std::optional<platform::WindowHandle> user_window;
  {
    std::lock_guard lock(mutex_);
    user_window = turn_window_;
  }
  start_thread("selfdrive-begin", [this, drive, claim, user_window] {
    try {
      drive->run->begin(
          [claim] {
            std::lock_guard lock(claim->mutex);
            claim->claimed = true;
            claim->changed.notify_all();
          },
          user_window);
    } catch (...) {
      const std::string error = failure_text(std::current_exception());
      if (this->drive() == drive) failed(error);
      std::lock_guard lock(claim->mutex);
      claim->failure = error;
      claim->done = true;
      claim->changed.notify_all();
    }
  });
  std::unique_lock lock(claim->mutex);
  const bool answered = claim->changed.wait_for(lock, std::chrono::duration<double>(parts_.timing.claim_within),
                                                [&] { return claim->claimed || claim->done; });
  if (!answered) {
    lock.unlock();
    const std::string error = "The drive's keys could not be claimed in time.";
    failed(error);
    throw DriverError(error);
  }
  if (!claim->claimed && claim->failure) throw DriverError(*claim->failure);
  return briefing;
}

void Driver::failed(const std::string& error) {
  log_line("driver: could not start: " + error);
  on_line("Could not start: " + error);
  finish();
}

void Driver::note_text(const std::string& text) {
  if (is_white_space(text)) return;
  std::lock_guard lock(mutex_);
  held_text_ = text;
}

void Driver::note_tool(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (!drive_) return;
  if (name.rfind(DRIVING_PREFIX, 0) == 0) {
    outside_.reset();
    outside_said_ = false;
    return;
  }
  if (outside_said_ || name == "TodoWrite" || name == "ToolSearch") return;
  outside_ = outside_phrase(name);
}

void Driver::turn_began() {
  const auto front = parts_.front_window ? parts_.front_window() : platform::NO_WINDOW;
  std::lock_guard lock(mutex_);
  turn_window_ = front;
}

void Driver::set_busy(bool busy) {
  busy_ = busy;
  if (!busy) return;
  const double now = monotonic_seconds();
  std::lock_guard lock(mutex_);
  last_tick_ = now;
}

void Driver::stop_tick() {
  std::shared_ptr<Signal> stop;
  {
    std::lock_guard lock(mutex_);
    stop = std::move(tick_stop_);
  }
  if (stop) stop->raise();
}

std::shared_ptr<Driver::Signal> Driver::turn_ended() {
  std::shared_ptr<Drive> drive;
  std::optional<std::string> account;
  bool failed_end = false;
  {
    std::lock_guard lock(mutex_);
    if (!drive_) return nullptr;
    drive = std::move(drive_);
    drive_.reset();
    *live_ = false;
    account = std::move(held_text_);
    held_text_.reset();
    failed_end = end_failed_;
    end_failed_ = false;
  }
  stop_tick();
  busy_ = false;
  return wind_up("selfdrive-turn-end", drive, [drive, account, failed_end] {
    if (account && !drive->run->aborted()) {
      const std::string spoken = chat::markdown_to_speech(*account);
      if (!is_white_space(spoken)) say_safely(*drive->narrator, spoken, true, failed_end);
    }
  });
}

std::shared_ptr<Driver::Signal> Driver::wind_up(const char* name, std::shared_ptr<Drive> drive,
                                                std::function<void()> first) {
  auto done = std::make_shared<Signal>();
  {
    std::lock_guard lock(mutex_);
    last_wrapup_ = done;
  }
  start_thread(name, [drive, first, done] {
    {
      std::lock_guard lock(done->mutex);
      done->owner = std::this_thread::get_id();
    }
    struct Done {
      std::shared_ptr<Signal> signal;
      ~Done() { signal->raise(); }
    } mark{done};
    if (first) first();
    try {
      drive->run->end();
    } catch (const std::exception& error) {
      log_line(std::string("driver: the drive's end failed: ") + error.what());
    }
    // Shut down here, after the closing words: on the caller's thread it would cut them off.
    drive->narrator->shutdown();
  });
  return done;
}

void Driver::notify_turn_ended() {
  busy_ = false;
  turn_ended();
}

bool Driver::end_drive(const std::string& summary, bool failed) {
  {
    std::lock_guard lock(mutex_);
    if (!drive_) return false;
    if (!is_white_space(summary)) held_text_ = summary;
    end_failed_ = failed;
  }
  const auto done = turn_ended();
  if (!done) return false;
  if (!done->wait(parts_.timing.end_within)) log_line("driver: the drive's wind-up is still running");
  return true;
}

void Driver::abort() {
  if (const auto live = drive()) live->run->abort();
  interrupt_engine();
}

void Driver::finish() {
  stop_tick();
  busy_ = false;
  std::shared_ptr<Drive> drive;
  {
    std::lock_guard lock(mutex_);
    drive = std::move(drive_);
    drive_.reset();
    *live_ = false;
  }
  if (!drive) return;
  wind_up("selfdrive-windup", drive, nullptr);
}

void Driver::wait_for_wrapup() {
  std::shared_ptr<Signal> last;
  {
    std::lock_guard lock(mutex_);
    last = last_wrapup_;
  }
  if (!last) return;
  {
    std::lock_guard lock(last->mutex);
    if (last->owner == std::this_thread::get_id()) return;
  }
  if (!last->wait(parts_.timing.end_within)) log_line("driver: the last drive's wind-up was not waited for");
}

void Driver::start_tick(std::shared_ptr<Signal> stop) {
  start_thread("selfdrive-tick", [this, stop] { tick(stop); });
}

void Driver::tick(const std::shared_ptr<Signal>& stop) {
  const auto& timing = parts_.timing;
  while (!stop->wait(timing.think_poll)) {
    if (!busy_) continue;
    const auto live = drive();
    if (!live || live->run->paused() || live->narrator->silent()) continue;
    const double quiet = live->narrator->quiet_for();
    if (quiet < timing.think_after) continue;
    std::optional<std::string> remark;
    bool play = false;
    {
      std::lock_guard lock(mutex_);
      if (outside_ && !outside_said_ && quiet >= timing.outside_after) {
        outside_said_ = true;
        remark = "Still working, away from the app: " + lower_text(*outside_) + ".";
      } else {
        const double now = monotonic_seconds();
        if (now - last_tick_ >= timing.think_every) {
          last_tick_ = now;
          play = true;
        }
      }
    }
    if (remark) {
      start_thread("selfdrive-outside", [live, remark] { say_safely(*live->narrator, *remark, false); });
    } else if (play && parts_.heartbeat) {
      parts_.heartbeat();
    }
  }
}

std::optional<std::string> voice() {
  const std::string saved = read(VOICE);
  if (is_white_space(saved) || saved == SYSTEM_DEFAULT_VOICE) return std::nullopt;
  return saved;
}

int speed() {
  const auto settings = read_settings();
  if (!settings || !settings->is_object()) return DEFAULT_SPEED;
  const auto found = settings->find(SPEED.key);
  if (found == settings->end()) return DEFAULT_SPEED;
  if (found->is_number_integer()) {
    const auto value = found->get<long long>();
    return value < -10 ? -10 : value > 10 ? 10 : static_cast<int>(value);
  }
  if (found->is_number_float()) {
    const double value = found->get<double>();
    if (value == static_cast<double>(static_cast<long long>(value)) && value >= -10 && value <= 10) {
      return static_cast<int>(value);
    }
  }
  return DEFAULT_SPEED;
}

bool speak_waiting() { return read(SPEAK_WAITING); }

Options options(const std::string& mode) {
  Options made;
  made.voice_name = voice();
  made.rate = speed();
  made.speak_waiting = speak_waiting();
  made.mode = mode;
  return made;
}

}  // namespace vellora::selfdrive
