// The background process's behaviour: which of its parts (the tray icon, the Project
// Launcher's window, the Assistant's window) exist for the switches and the program's
// other windows, when it ends, and how its peers' requests reach it. The widgets behind it
// are the host's surface; everything here runs on the GUI thread unless it says otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window_logic/background/voice_listener.h"

namespace vellora {

class VoiceTurns;

// The tray icon's tooltip, and its window labels in the menu's order.
inline constexpr const char* TRAY_TOOLTIP = "Vellora in the background";
inline constexpr const char* ASSISTANT_LABEL = "Vellora Assistant";
inline constexpr const char* LAUNCHER_LABEL = "Vellora Project Launcher";
// The notice titles of the Assistant's folder and of voice input.
inline constexpr const char* ASSISTANT_TITLE = "Vellora Assistant";
inline constexpr const char* VOICE_TITLE = "Vellora voice";

// What a background window asks of the process that hosts it.
class BackgroundOwner {
 public:
  virtual ~BackgroundOwner() = default;
  // Whether anything still wants the process (asked by a window that has just hidden).
  virtual bool still_wanted() = 0;
  // Ends the process (once; later calls do nothing).
  virtual void exit() = 0;
  // Shows the Assistant (building it when missing); false when it cannot be.
  virtual bool show_assistant() = 0;
  // A system notification for a window of the process that is hidden, whose speech would
  // reach nobody.
  virtual void notify(const std::string& title, const std::string& text) = 0;
};

// The widgets and the outside world the host works through.
class BackgroundSurface {
 public:
  virtual ~BackgroundSurface() = default;
  virtual bool has_tray() const = 0;
  virtual void make_tray() = 0;
  virtual void remove_tray() = 0;
  virtual bool has_launcher() const = 0;
  // A Project Launcher window on `folder`, never shown.
  virtual void build_launcher(const std::string& folder) = 0;
  // Closes the Project Launcher's window for good and forgets it.
  virtual void close_launcher() = 0;
  virtual bool has_assistant() const = 0;
  // The Assistant's window exists and is on screen.
  virtual bool assistant_shown() const = 0;
  // Builds the Assistant's window on `folder`.
  virtual void build_assistant(const std::string& folder) = 0;
  // Brings the Assistant's window on screen and in front.
  virtual void show_assistant_window() = 0;
  // Closes the Assistant's window for good and forgets it.
  virtual void close_assistant() = 0;
  // The Assistant window's voice turns; null when there is no Assistant window.
  virtual VoiceTurns* assistant_turns() = 0;
  // Offers spoken words to this process's own windows, the Assistant's first, then the
  // Project Launcher's: true when the one whose handle is `hwnd` took them.
  virtual bool take_spoken(std::int64_t hwnd, const std::string& text) = 0;
  // A balloon from the icon, or a message box when there is none.
  virtual void notify(const std::string& title, const std::string& text) = 0;
  // The watch on the other program processes.
  virtual void start_watch() = 0;
  virtual void rearm_watch() = 0;
  virtual void stop_watch() = 0;
  // The ids of the user's other program processes listening on the peer pipe.
  virtual std::vector<int> other_windows() = 0;
  // Ends the GUI's main loop.
  virtual void end_main_loop() = 0;
  // Runs `work` later on the GUI thread (from any thread).
  virtual void post(std::function<void()> work) = 0;
};

// Where the host reads its switches and the folders (the settings store unless a test
// gives others).
struct BackgroundSources {
  std::function<bool()> launcher_on;
  std::function<bool()> assistant_on;
  std::function<bool()> voice_input_on;
  // The projects folder, or the home folder when none is set.
  std::function<std::string()> launcher_folder;
  // The Assistant's folder, made when missing; throws std::exception when it cannot be.
  std::function<std::string()> assistant_folder;
};
BackgroundSources saved_background_sources();

class BackgroundHost : public BackgroundOwner, private ListenerHost {
 public:
  BackgroundHost(BackgroundSurface& surface, BackgroundSources sources = saved_background_sources(),
                 ListenerParts listener_parts = real_listener_parts());

  // Shows the Assistant first when asked, then applies, then starts the watch. False when
  // there is nothing to host (the process then ends without a main loop).
  bool start(bool show_assistant);
  // Builds, closes or keeps the icon and the windows for the switches as they are now.
  void apply();
  // Voice input is on and some program window needs it: another program process listens
  // on the peer pipe, or the Assistant is on screen. Worked out at each call.
  bool serving_voice_input();
  bool still_wanted() override;
  void exit() override;
  bool show_assistant() override;
  void notify(const std::string& title, const std::string& text) override { surface_.notify(title, text); }
  bool exiting() const { return exiting_.load(); }
  // The (label, is the Assistant) pairs of the tray's Show items, in order.
  std::vector<std::pair<std::string, bool>> tray_windows() const;
  VoiceListener& listener() { return listener_; }

  // The peer pipe's requests, on its listener thread: each posts its work and answers at
  // once; false once the process is exiting, so the asker starts a fresh background.
  bool asked_to_reconfigure();
  bool asked_for_assistant();

 private:
  bool build_assistant() override;
  VoiceTurns* assistant_turns() override { return surface_.assistant_turns(); }
  bool take_spoken(std::int64_t hwnd, const std::string& text) override { return surface_.take_spoken(hwnd, text); }
  void post(std::function<void()> work) override { surface_.post(std::move(work)); }
  std::vector<int> program_pids() override { return surface_.other_windows(); }
  // Gives the Assistant's window the listener's voice while the Voice Assistant is wanted;
  // closes it for good when it is not and the window is hidden or the process is ending.
  void tie_assistant(bool wanted);
  void lend_voice(bool wanted);

  BackgroundSurface& surface_;
  BackgroundSources sources_;
  std::atomic<bool> exiting_{false};
  // Last, so that it stops before the rest goes.
  VoiceListener listener_;
};

}  // namespace vellora
