// What a window's parts (its Projects menu, Remote Control's window side, its peer in the
// peer pipe, its companions for setup and Claude Code updates and the program's own updates)
// ask of the window they belong to. The window implements it; the parts hold it and never
// the window itself. GUI thread only, but for `alive`.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxFrame;

namespace vellora {
class ClaudeUpdates;
class FrameLogic;
}  // namespace vellora

namespace vellora::ui {

class NativeTranscript;
class WindowEngine;

inline constexpr const char* ROLE_PROJECT = "project";
inline constexpr const char* ROLE_LAUNCHER = "launcher";
inline constexpr const char* ROLE_ASSISTANT = "assistant";

class FrameServices {
 public:
  virtual ~FrameServices() = default;

  // The window, as the parent of the dialogs its parts open and the owner of their menu
  // items.
  virtual wxFrame& window() = 0;
  // The window's token: work posted with it runs only while the window exists.
  virtual std::weak_ptr<bool> alive() const = 0;
  virtual const std::string& cwd() const = 0;
  // ROLE_PROJECT, ROLE_LAUNCHER or ROLE_ASSISTANT.
  virtual const std::string& role() const = 0;
  // The conversation the window was opened to resume, if any.
  virtual const std::optional<std::string>& resumed_at_launch() const = 0;

  // The window's behaviour (a part that acts on engine events adds itself to it as an
  // EventListener) and its conversation view.
  virtual FrameLogic& logic() = 0;
  virtual NativeTranscript& transcript() = 0;
  // The owner of the window's engine: a part that needs the engine borrows each one it
  // builds through `lend_to`, and never owns or shuts one down.
  virtual WindowEngine& window_engine() = 0;
  // The Claude Code keeper.
  virtual ClaudeUpdates& updates() = 0;

  // Writes a line under a speaker label and speaks it; `alert` does so under a title.
  virtual void notify(const std::string& text, const std::string& speaker) = 0;
  virtual void alert(const std::string& text, const std::string& title) = 0;
  // The state field: a step in progress; `show_state` puts it back once the step is over.
  virtual void set_status(const std::string& text) = 0;
  virtual void show_state() = 0;
  virtual void refresh_title() = 0;
  // The projects folder links' problems, from any thread: told as one notice.
  virtual void links_problems(const std::vector<std::string>& problems) = 0;
  // Writes the welcome and holds it; speaks the held welcome once.
  virtual void show_welcome() = 0;
  virtual void speak_held_welcome(bool focus) = 0;

  // Whether a restart would lose anything.
  virtual bool conversation_in_progress() const = 0;
  // Runs `done` once no history load is under way (at once when none is).
  virtual void when_loaded(std::function<void()> done) = 0;
  // Replaces the engine: in another folder when `cwd` names one, on a saved conversation
  // when `resume` names one, without the user's own configuration when `skip_user_config`.
  virtual void restart_engine(const std::optional<std::string>& cwd, const std::optional<std::string>& resume,
                              bool skip_user_config) = 0;
  // Builds the window's engine on the conversation as it stands (or `resume`) and starts it.
  virtual void build_engine(const std::optional<std::string>& resume, bool skip_user_config) = 0;
  // A Claude Code update: Remote Control told, the engine shut down until the update ends.
  virtual void stop_engine_for_update() = 0;
  // Claude Code is stopped for an update.
  virtual bool engine_paused() const = 0;
  // The Claude Code program found at start, or nothing; the one an install just put there.
  virtual const std::optional<std::string>& located_cli() const = 0;
  virtual void use_installed_claude() = 0;
  // Changes the two background switches and reports the change; false when none changed.
  virtual bool change_background(bool launcher_on, bool assistant_on) = 0;
};

}  // namespace vellora::ui
