// The Projects menu of a window: the projects of the projects folder, rebuilt each time the
// menu opens, the Assistant item and the submenu of folder actions, over the menu's logic
// (window_logic/main_window/projects_menu.h). The window puts an empty menu first on its bar and hands
// it to its WindowProjectsMenu, which fills it once and rebuilds the project items each time
// the menu opens.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>

#include "ui/main_window/frame_services.h"
#include "window_logic/main_window/projects_menu.h"

namespace vellora::ui {

enum ProjectsCommandId : int {
  ID_OPEN_ASSISTANT = wxID_HIGHEST + 300,
  ID_NEW_PROJECT,
  ID_OPEN_FOLDER_AS_PROJECT,
  ID_SET_PROJECTS_FOLDER,
  ID_SHOW_PROJECTS_FOLDER,
};

class ProjectsMenu {
 public:
  ProjectsMenu(wxFrame* frame, ProjectsMenuLogic& logic);
  ProjectsMenu(const ProjectsMenu&) = delete;
  ProjectsMenu& operator=(const ProjectsMenu&) = delete;

  // Fills `menu`, the empty Projects menu of the frame's bar, and binds the fixed items.
  void build(wxMenu* menu);
  // The menu once built.
  wxMenu* menu() const { return menu_; }
  // Lists the projects afresh in the built menu (each time the menu opens).
  void repopulate(wxMenu* menu);

 private:
  void on_project(wxCommandEvent& event);

  wxFrame* frame_;
  ProjectsMenuLogic& logic_;
  wxMenu* menu_ = nullptr;
  std::map<int, std::string> items_;  // identifier -> project folder, of the last opening
};

// What the menu's logic asks of the window, done with its dialogs and conversation.
std::unique_ptr<ProjectsSurface> projects_surface(FrameServices& frame);

// One window's Projects menu: the menu, its logic and what the logic asks of the window,
// its work posted back only while the window lives.
class WindowProjectsMenu {
 public:
  explicit WindowProjectsMenu(FrameServices& frame);
  void build(wxMenu* menu) { menu_.build(menu); }
  void repopulate(wxMenu* menu) { menu_.repopulate(menu); }

 private:
  std::unique_ptr<ProjectsSurface> surface_;
  ProjectsMenuLogic logic_;
  ProjectsMenu menu_;
};

}  // namespace vellora::ui
