// The Projects menu's behaviour without its widgets: which projects it lists and how, the
// hub rule (a window on the projects folder itself moves into the project chosen), opening
// a project in a window of its own, the Assistant item and the folder actions. The window
// supplies a ProjectsSurface (its dialogs and its conversation); everything here runs on
// the GUI thread except the Assistant's request, which runs on a worker.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window_logic/main_window/remote_control.h"

namespace vellora {

inline constexpr const char* PROJECTS_SPEAKER = "Projects";
inline constexpr const char* PROJECTS_FOLDER_SPEAKER = "Projects folder";
inline constexpr const char* NEW_PROJECT_SPEAKER = "New project";
inline constexpr const char* ASSISTANT_SPEAKER = "Vellora Assistant";
// The characters a new project's name may not hold, in the order the refusal names them.
inline constexpr const char* FORBIDDEN_NAME_CHARACTERS = "<>:\"/\\|?*";

extern const char* const NO_PROJECTS_FOLDER;
extern const char* const CHOOSE_ROOT_TITLE;
extern const char* const CHOOSE_PROJECT_TITLE;
extern const char* const CHOOSE_NEW_ROOT_TITLE;

// One project item of the menu.
struct ProjectItem {
  std::string label;  // the folder's name with every "&" doubled
  std::string help;   // the project's full path
  std::string path;
};

// The projects under `root`: its subfolders that are not hidden (a name beginning with
// ".") and not reached through a link, in plain character order of their names (capitals
// before small letters). Empty when `root` cannot be listed.
std::vector<ProjectItem> project_items(const std::string& root);

// A menu label that shows `name` as it is: every "&" doubled, so none makes a mnemonic.
std::string menu_label(const std::string& name);

// The sentence refusing `name` (already trimmed) as a new project's name, or nothing when
// it may be used: "." and "..", the nine forbidden characters, control characters, a name
// Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with or
// without an extension) and a name ending in a dot or a space are refused.
std::optional<std::string> name_refusal(const std::string& name);

// Whether a window on `cwd` sits on the projects root `root` (both in normal form; letter
// case folded where the system folds it).
bool on_hub(const std::string& cwd, const std::optional<std::string>& root);

// What the menu asks of its window.
class ProjectsSurface {
 public:
  virtual ~ProjectsSurface() = default;
  virtual std::string cwd() const = 0;
  virtual bool is_launcher() const = 0;
  // Whether the window belongs to the background process, and asking its host to show
  // the Assistant there.
  virtual bool in_background() const = 0;
  virtual void show_assistant_here() = 0;
  // Restarts the window's conversation in `folder`.
  virtual void restart_in(const std::string& folder) = 0;
  // Starts a new window process on `folder`; throws with the system's reason.
  virtual void launch(const std::string& folder) = 0;
  virtual void notify(const std::string& text, const std::string& speaker) = 0;
  // Speaks a sentence without writing it.
  virtual void say(const std::string& text) = 0;
  // A folder chooser; nothing on Cancel.
  virtual std::optional<std::string> choose_folder(const std::string& title, const std::string& start) = 0;
  // The new project's name as typed; nothing on Cancel.
  virtual std::optional<std::string> ask_project_name() = 0;
  // "Project already exists": true on Yes.
  virtual bool ask_open_existing(const std::string& name) = 0;
  // Saves the projects root and moves the program's links to it.
  virtual void set_root(const std::string& folder) = 0;
  // Shows the folder in the file manager; false with the reason in `error`.
  virtual bool show_folder(const std::string& folder, std::string& error) = 0;
};

// Asking the other processes to show the Assistant, and starting the background process
// with it shown; the defaults are the real ones.
struct AssistantActions {
  std::function<bool()> ask_peers;
  std::function<void()> start_background;  // throws with the reason
};
AssistantActions real_assistant_actions();

class ProjectsMenuLogic {
 public:
  ProjectsMenuLogic(ProjectsSurface& surface, GuiPoster post, AssistantActions assistant = real_assistant_actions());

  // The project items for the menu's next opening (the root is read afresh).
  std::vector<ProjectItem> items() const;
  // A project item: in place on the hub, else in a window of its own.
  void open(const std::string& folder);
  // Opens `folder` in a new window; false (the user told) when it could not start.
  bool open_in_new_window(const std::string& folder);
  void open_assistant();
  void on_new_project();
  void on_open_folder();
  void on_set_root();
  void on_show_root();

 private:
  ProjectsSurface& surface_;
  GuiPoster post_;
  AssistantActions assistant_;
};

}  // namespace vellora
