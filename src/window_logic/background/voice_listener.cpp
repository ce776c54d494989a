#include "window_logic/background/voice_listener.h"

#include <mutex>
#include <utility>

#include "platform/desktop_windows.h"
#include "platform/process_info.h"
#include "platform/workers.h"
#include "processes/background_start.h"
#include "sounds/cues.h"
#include "store/applog.h"
#include "store/setting.h"
#include "store/settings.h"
#include "voice/voice_defaults.h"
#include "voice/voice_parts.h"
#include "window_logic/background/background_host.h"
#include "window_logic/background/voice_offer.h"
#include "window_logic/background/voice_turns.h"
#include "window_logic/dialogs/settings_dialog.h"

namespace vellora {
namespace {

std::optional<FrontWindow> window_in_front() {
  const platform::WindowHandle root = platform::window_root(platform::foreground_window());
  if (root == platform::NO_WINDOW) return std::nullopt;
  return FrontWindow{static_cast<int>(platform::window_process_id(root)), static_cast<std::int64_t>(root)};
}

}  // namespace

VoiceConfig saved_voice_config(bool assistant) {
  const SettingsValues values = settings_values(read_settings(), {});
  VoiceConfig config;
  config.model = values.voice_model;
  config.voice = values.assistant_voice;
  config.rate = values.assistant_rate;
  config.key = values.voice_key;
  config.wait_for_speech = values.mic_wait_for_speech;
  config.quiet_after = values.mic_quiet_after;
  config.assistant = assistant;
  return config;
}

ListenerParts real_listener_parts() {
  ListenerParts parts;
  parts.config = saved_voice_config;
  parts.service = [](const VoiceConfig& config) {
    return voice::real_voice_parts(config.model, config.key, [](const std::string& cue) { sounds::play_full(cue); });
  };
  parts.speaker = voice::real_speaker_parts;
  parts.play_full = [](const std::string& cue) { sounds::play_full(cue); };
  parts.voice_input = [] { return read(VOICE_INPUT); };
  parts.front = window_in_front;
  parts.window_exists = [](std::int64_t hwnd) {
    return platform::is_window(static_cast<platform::WindowHandle>(hwnd));
  };
  parts.welcome_pending = [] { return read(VOICE_WELCOME_PENDING); };
  parts.clear_welcome = [] { save(VOICE_WELCOME_PENDING, false); };
  parts.own_pid = static_cast<int>(platform::current_process_id());
  parts.clock = &platform::system_clock();
  parts.offer = offer_words;
  return parts;
}

// Everything the key's thread shares with the GUI thread, under one lock; the posted work
// holds it weakly, so nothing runs against a listener that has gone.
class VoiceListener::Core : public std::enable_shared_from_this<Core> {
 public:
  Core(ListenerHost& host, ListenerParts parts) : host_(host), parts_(std::move(parts)), offer_(*parts_.clock) {}

  void apply(bool wanted, bool assistant) {
    {
      std::lock_guard lock(mutex_);
      assistant_on_ = assistant;
    }
    if (!wanted) return stop();
    const VoiceConfig config = parts_.config(assistant);
    if (config_ && *config_ == config && service_) return;
    stop();
    start(config);
  }

  void stop() {
    std::unique_ptr<voice::VoiceService> service;
    std::shared_ptr<voice::Speaker> speaker;
    {
      std::lock_guard lock(mutex_);
      service = std::move(service_);
      speaker = std::move(speaker_);
      turns_speaker_.reset();
      config_.reset();
      downloading_ = false;
      ++session_;
    }
    // Outside the lock: stopping waits for the key's thread, which takes it.
    if (service) service->stop();
    service.reset();
    if (speaker) speaker->close();
  }

  void say(const std::string& text) {
    std::shared_ptr<voice::Speaker> speaker;
    {
      std::lock_guard lock(mutex_);
      speaker = speaker_;
    }
    if (speaker) speaker->say(text);
  }

  bool running() const {
    std::lock_guard lock(mutex_);
    return service_ != nullptr;
  }

  std::shared_ptr<voice::Speaker> speaker() const {
    std::lock_guard lock(mutex_);
    return speaker_;
  }

  std::shared_ptr<VoiceTurnsSpeaker> turns_speaker() const {
    std::lock_guard lock(mutex_);
    return turns_speaker_;
  }

  void tie_assistant(VoiceTurns* turns) {
    std::lock_guard lock(mutex_);
    turns_ = turns;
  }

 private:
  // GUI thread.
  void start(const VoiceConfig& config) {
    auto speaker = std::make_shared<voice::Speaker>(config.voice, config.rate, config.assistant, parts_.speaker());
    unsigned session = 0;
    {
      std::lock_guard lock(mutex_);
      config_ = config;
      speaker_ = speaker;
      turns_speaker_ = vellora::turns_speaker(speaker);
      session = ++session_;
    }
    if (config.assistant) {
      if (!host_.build_assistant()) return stop();
      tie_assistant(host_.assistant_turns());
    }
    std::weak_ptr<Core> weak = weak_from_this();
    voice::VoiceCallbacks callbacks;
    callbacks.on_listening = [weak]() -> std::optional<std::string> {
      auto self = weak.lock();
      return self ? self->on_listening() : std::nullopt;
    };
    callbacks.on_closed = [weak] {
      if (auto self = weak.lock()) self->on_closed();
    };
    // Words already heard are delivered even when voice has been restarted meanwhile: the
    // destination was fixed as the microphone opened.
    callbacks.on_heard = [weak](const std::string& text) {
      on_gui(weak, std::nullopt, [text](Core& self) { self.heard(text); });
    };
    callbacks.on_nothing = [weak](const std::string&) {
      on_gui(weak, std::nullopt, [](Core& self) { self.nothing_heard(); });
    };
    callbacks.on_error = [weak, session](const std::string& message) {
      on_gui(weak, session, [message](Core& self) { self.failed(message); });
    };
    callbacks.on_status = [weak](const std::string& text) {
      if (auto self = weak.lock()) self->say(text);
    };
    callbacks.on_ready = [weak, session] { on_gui(weak, session, [](Core& self) { self.ready(); }); };
    auto service = std::make_unique<voice::VoiceService>(config.model, parts_.service(config), std::move(callbacks),
                                                         config.wait_for_speech, config.quiet_after);
    voice::VoiceService* running = service.get();
    {
      std::lock_guard lock(mutex_);
      service_ = std::move(service);
    }
    try {
      running->start();
    } catch (const std::exception& e) {
      // The configuration stays, so the next apply tries again.
      std::unique_ptr<voice::VoiceService> dropped;
      {
        std::lock_guard lock(mutex_);
        dropped = std::move(service_);
      }
      dropped->stop();
      failed(e.what());
    }
  }

  // Runs `work` on the GUI thread while the listener exists; with a session, only while
  // that service is still the running one.
  static void on_gui(const std::weak_ptr<Core>& weak, std::optional<unsigned> session,
                     std::function<void(Core&)> work) {
    auto self = weak.lock();
    if (!self) return;
    self->host_.post([weak, session, work = std::move(work)] {
      auto core = weak.lock();
      if (core && (!session || core->current(*session))) work(*core);
    });
  }

  bool current(unsigned session) const {
    std::lock_guard lock(mutex_);
    return session == session_;
  }

  // The key's thread, under the service's lock.
  std::optional<std::string> on_listening() {
    std::lock_guard lock(mutex_);
    if (!speaker_ || !service_) return std::nullopt;
    // Anything said now would be recorded with the user's words.
    speaker_->silence();
    DestinationFacts facts;
    facts.assistant_on = assistant_on_;
    facts.assistant_exists = turns_ != nullptr;
    facts.approval_waiting = turns_ && turns_->approvals().pending();
    facts.voice_input = parts_.voice_input();
    facts.front = parts_.front();
    facts.own_pid = parts_.own_pid;
    if (facts.front && facts.front->pid != parts_.own_pid) facts.program_pids = host_.program_pids();
    const Destination destination = choose_destination(facts);
    if (destination.kind == DestinationKind::nowhere) {
      parts_.play_full("voice_none");
      speaker_->say(NO_DESTINATION);
      return std::nullopt;
    }
    if (!model_wanted()) return std::nullopt;
    destination_ = destination;
    speaker_->hold();
    speaker_->prepare();
    if (assistant_on_ && turns_) {
      turns_->approvals().mic_opened();
      on_gui(weak_from_this(), std::nullopt, [](Core& self) {
        if (VoiceTurns* turns = self.tied()) turns->listening();
      });
    }
    return std::string(destination.kind == DestinationKind::assistant ? ASSISTANT_CUE : WINDOW_CUE);
  }

  // Holding the lock.
  bool model_wanted() {
    if (service_->model_ready()) {
      if (!downloading_) return true;
      speaker_->say(STILL_DOWNLOADING);
      return false;
    }
    if (!offer_.answered_by_press()) {
      parts_.play_full("voice_none");
      speaker_->say(download_offer(config_->key, voice::DEFAULT_DOWNLOAD_MB));
      return false;
    }
    // This press records nothing: it starts the download.
    downloading_ = true;
    service_->fetch_model();
    return false;
  }

  void on_closed() {
    std::lock_guard lock(mutex_);
    if (speaker_) speaker_->release();
    if (assistant_on_ && turns_) turns_->approvals().mic_closed();
  }

  VoiceTurns* tied() const {
    std::lock_guard lock(mutex_);
    return assistant_on_ ? turns_ : nullptr;
  }

  // GUI thread from here on.
  void heard(const std::string& text) {
    std::optional<Destination> destination;
    {
      std::lock_guard lock(mutex_);
      destination = std::exchange(destination_, std::nullopt);
    }
    if (!destination) return;
    const FrontWindow window = destination->window;
    switch (destination->kind) {
      case DestinationKind::nowhere: return;
      case DestinationKind::assistant: return to_assistant(text, WINDOW_GONE);
      case DestinationKind::own_window:
        if (host_.take_spoken(window.hwnd, text)) return nothing_heard();
        return not_taken(window);
      case DestinationKind::other_window: {
        // The pipe's wait never holds the GUI thread.
        platform::workers::start("voice-route", [weak = weak_from_this(), window, text, offer = parts_.offer] {
          const Offered offered = offer(window, text);
          on_gui(weak, std::nullopt, [window, offered](Core& self) { self.answered(window, offered); });
        });
        return;
      }
    }
  }

  void answered(const FrontWindow& window, Offered offered) {
    if (offered == Offered::not_taken) return not_taken(window);
    nothing_heard();
    if (const auto line = after_offer(offered)) say(*line);
  }

  // Words meant for a window that did not take them (a dialog of it is in front, or it has
  // gone) are not sent anywhere else: the user hears why.
  void not_taken(const FrontWindow& window) {
    nothing_heard();
    parts_.play_full("voice_none");
    say(parts_.window_exists(window.hwnd) ? DIALOG_IN_FRONT : WINDOW_GONE);
  }

  void to_assistant(const std::string& text, const char* nowhere) {
    if (VoiceTurns* turns = tied()) return turns->heard(text);
    parts_.play_full("voice_none");
    say(nowhere);
  }

  // The recording is done with: the Assistant's listening state ends.
  void nothing_heard() {
    {
      std::lock_guard lock(mutex_);
      destination_.reset();
    }
    if (VoiceTurns* turns = tied()) turns->nothing();
  }

  void ready() {
    std::optional<voice::VoiceKey> key;
    bool asked = false;
    {
      std::lock_guard lock(mutex_);
      asked = std::exchange(downloading_, false);
      if (config_) key = config_->key;
    }
    if (!key) return;
    if (asked) return say(voice_ready(*key));
    if (!parts_.welcome_pending()) return;
    parts_.clear_welcome();
    say(assistant_ready(*key));
  }

  void failed(const std::string& message) {
    {
      std::lock_guard lock(mutex_);
      downloading_ = false;
    }
    log_line("voice", "voice unavailable: " + message);
    say(message);
    host_.notify(VOICE_TITLE, message);
  }

  ListenerHost& host_;
  ListenerParts parts_;
  mutable std::mutex mutex_;  // what follows, shared with the key's thread
  DownloadOffer offer_;
  std::unique_ptr<voice::VoiceService> service_;
  std::shared_ptr<voice::Speaker> speaker_;
  std::shared_ptr<VoiceTurnsSpeaker> turns_speaker_;
  std::optional<VoiceConfig> config_;
  std::optional<Destination> destination_;
  bool downloading_ = false;
  bool assistant_on_ = false;
  VoiceTurns* turns_ = nullptr;
  unsigned session_ = 0;
};

VoiceListener::VoiceListener(ListenerHost& host, ListenerParts parts)
    : core_(std::make_shared<Core>(host, std::move(parts))) {}

VoiceListener::~VoiceListener() { core_->stop(); }

void VoiceListener::apply(bool wanted, bool assistant) { core_->apply(wanted, assistant); }
void VoiceListener::stop() { core_->stop(); }
void VoiceListener::say(const std::string& text) { core_->say(text); }
bool VoiceListener::running() const { return core_->running(); }
std::shared_ptr<voice::Speaker> VoiceListener::speaker() const { return core_->speaker(); }
std::shared_ptr<VoiceTurnsSpeaker> VoiceListener::turns_speaker() const { return core_->turns_speaker(); }
void VoiceListener::tie_assistant(VoiceTurns* turns) { core_->tie_assistant(turns); }

}  // namespace vellora
