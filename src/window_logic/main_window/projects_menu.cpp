#include "window_logic/main_window/projects_menu.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folder_entries.h"
#include "platform/folder_path.h"
#include "platform/workers.h"
#include "processes/background_start.h"
#include "processes/peers.h"
#include "projects/project_tools.h"
#include "text/text_case.h"
#include "text/text_trim.h"

namespace vellora {

const char* const NO_PROJECTS_FOLDER =
    "No projects folder is set. Choose one with Set projects folder, under Project folder actions on the Projects "
    "menu.";
const char* const CHOOSE_ROOT_TITLE = "Choose the root folder that contains all your projects";
const char* const CHOOSE_PROJECT_TITLE = "Choose a project folder to open in a new window";
const char* const CHOOSE_NEW_ROOT_TITLE = "Choose the folder that will contain your projects";

namespace {

std::string child_path(const std::string& root, const std::string& name) {
  return platform::path_string(platform::to_path(root) / platform::to_path(name));
}

// Whether `name` is one Windows keeps for a device, alone or before an extension.
bool device_name(const std::string& name) {
  std::string base = ascii_lower(name.substr(0, name.find('.')));
  base = trim_white_space(base);
  static constexpr std::array<const char*, 4> plain = {"con", "prn", "aux", "nul"};
  for (const char* device : plain) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' && base[3] <= '9';
}

}  // namespace

std::string menu_label(const std::string& name) {
  std::string label;
  for (char c : name) {
    label += c;
    if (c == '&') label += '&';
  }
  return label;
}

std::vector<ProjectItem> project_items(const std::string& root) {
  std::vector<ProjectItem> items;
  auto names = project_folders(root);
  if (!names) return items;
  std::sort(names->begin(), names->end());  // byte order: Zebra before apple
  for (const auto& name : *names) {
    const std::string path = child_path(root, name);
    items.push_back({menu_label(name), path, path});
  }
  return items;
}

std::optional<std::string> name_refusal(const std::string& name) {
  bool bad = name == "." || name == ".." || name.find_first_of(FORBIDDEN_NAME_CHARACTERS) != std::string::npos ||
             device_name(name) || (!name.empty() && (name.back() == '.' || name.back() == ' '));
  for (unsigned char c : name) bad = bad || c < 0x20 || c == 0x7f;
  if (!bad) return std::nullopt;
  std::string listed;
  for (const char* c = FORBIDDEN_NAME_CHARACTERS; *c; ++c) {
    if (!listed.empty()) listed += ' ';
    listed += *c;
  }
  return "\"" + name + "\" is not a valid folder name. Avoid these characters: " + listed;
}

bool on_hub(const std::string& cwd, const std::optional<std::string>& root) {
  if (!root || root->empty() || cwd.empty()) return false;
  return platform::normal_folder_path(cwd) == platform::normal_folder_path(*root);
}

AssistantActions real_assistant_actions() {
  return {[] { return peers::show_assistant(); }, [] { start_now(true); }};
}

ProjectsMenuLogic::ProjectsMenuLogic(ProjectsSurface& surface, GuiPoster post, AssistantActions assistant)
    : surface_(surface), post_(std::move(post)), assistant_(std::move(assistant)) {}

std::vector<ProjectItem> ProjectsMenuLogic::items() const {
  const auto root = projects_root();
  if (!root) return {};
  return project_items(*root);
}

void ProjectsMenuLogic::open(const std::string& folder) {
  // Listed folders are real ones; one replaced by a link since is not followed.
  if (!platform::is_real_folder(folder)) {
    surface_.notify("Could not open " + folder + ": it is no longer a folder of its own.", PROJECTS_SPEAKER);
    return;
  }
  const auto root = projects_root();
  if (on_hub(surface_.cwd(), root) && !surface_.is_launcher()) {
    surface_.restart_in(folder);
    return;
  }
  open_in_new_window(folder);
}

bool ProjectsMenuLogic::open_in_new_window(const std::string& folder) {
  try {
    surface_.launch(folder);
    return true;
  } catch (const std::exception& error) {
    surface_.notify("Could not open " + folder + " in a new window: " + error.what(), PROJECTS_SPEAKER);
  } catch (...) {
    surface_.notify("Could not open " + folder + " in a new window: the system gave no reason.", PROJECTS_SPEAKER);
  }
  return false;
}

void ProjectsMenuLogic::open_assistant() {
  if (surface_.in_background()) {
    surface_.show_assistant_here();
    return;
  }
  // A peer that does not answer can hold the pipe for seconds, and starting a process waits
  // on its creation: both happen on a worker, whose words come back through the window.
  platform::workers::start("open-assistant", [post = post_, assistant = assistant_, &surface = surface_] {
    if (assistant.ask_peers && assistant.ask_peers()) return;
    post([&surface] { surface.say("Opening the Assistant."); });
    try {
      assistant.start_background();
    } catch (const std::exception& error) {
      post([&surface, why = std::string(error.what())] {
        surface.notify("The Assistant could not be started: " + why, ASSISTANT_SPEAKER);
      });
    }
  });
}

void ProjectsMenuLogic::on_new_project() {
  auto root = projects_root();
  if (!root) {
    const auto chosen = surface_.choose_folder(CHOOSE_NEW_ROOT_TITLE, platform::home_folder());
    if (!chosen) return;
    surface_.set_root(*chosen);
    root = chosen;
  }
  const auto typed = surface_.ask_project_name();
  if (!typed) return;
  const std::string name = trim_white_space(*typed);
  if (name.empty()) return;
  if (const auto refusal = name_refusal(name)) {
    surface_.notify(*refusal, NEW_PROJECT_SPEAKER);
    return;
  }
  const std::string path = child_path(*root, name);
  if (platform::anything_at(path)) {
    if (!platform::is_real_folder(path)) {
      surface_.notify(
          "Could not create the project " + name + ": something that is not a project folder already has that name.",
          NEW_PROJECT_SPEAKER);
      return;
    }
    if (surface_.ask_open_existing(name)) open_in_new_window(path);
    return;
  }
  std::error_code error;
  if (!std::filesystem::create_directory(platform::to_path(path), error) || error) {
    surface_.notify("Could not create the project " + name + ": " + (error ? error.message() : "it was not made") + ".",
                    NEW_PROJECT_SPEAKER);
    return;
  }
  if (open_in_new_window(path)) surface_.say("Created project " + name + ". Opening it in a new window.");
}

void ProjectsMenuLogic::on_open_folder() {
  const auto chosen = surface_.choose_folder(CHOOSE_PROJECT_TITLE, surface_.cwd());
  if (!chosen) return;
  if (open_in_new_window(*chosen)) surface_.say("Opening a new window.");
}

void ProjectsMenuLogic::on_set_root() {
  const auto root = projects_root();
  const auto chosen = surface_.choose_folder(CHOOSE_ROOT_TITLE, root ? *root : platform::home_folder());
  if (!chosen) return;
  surface_.set_root(*chosen);
  surface_.say("Projects folder set to " + *chosen + ".");
}

void ProjectsMenuLogic::on_show_root() {
  const auto root = projects_root();
  if (!root) {
    surface_.notify(NO_PROJECTS_FOLDER, PROJECTS_FOLDER_SPEAKER);
    return;
  }
  std::string error;
  if (!surface_.show_folder(*root, error)) {
    surface_.notify("Could not open the projects folder: " + error, PROJECTS_FOLDER_SPEAKER);
  }
}

}  // namespace vellora
