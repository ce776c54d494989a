// The Projects menu of a window: the projects of the projects folder, rebuilt each time the
// menu opens, the Assistant item and the submenu of folder actions, over the menu's logic
// (window_logic/projects_menu.h). It is the owner of the menu the window puts first on its
// bar (ui/projects_menu_seam.h).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>

#include "ui/projects_menu_seam.h"
#include "window_logic/projects_menu.h"

namespace vellora::ui {

class MainFrame;

enum ProjectsCommandId : int {
  ID_OPEN_ASSISTANT = wxID_HIGHEST + 300,
  ID_NEW_PROJECT,
  ID_OPEN_FOLDER_AS_PROJECT,
  ID_SET_PROJECTS_FOLDER,
  ID_SHOW_PROJECTS_FOLDER,
};

class ProjectsMenu : public ProjectsMenuOwner {
 public:
  ProjectsMenu(wxFrame* frame, ProjectsMenuLogic& logic);
  ProjectsMenu(const ProjectsMenu&) = delete;
  ProjectsMenu& operator=(const ProjectsMenu&) = delete;

  // Fills `menu`, the empty Projects menu of the frame's bar, and binds the fixed items.
  void build(wxMenu* menu) override;
  // The menu once built.
  wxMenu* menu() const { return menu_; }
  // Lists the projects afresh in the built menu (each time the menu opens).
  void repopulate(wxMenu* menu) override;

 private:
  void on_project(wxCommandEvent& event);

  wxFrame* frame_;
  ProjectsMenuLogic& logic_;
  wxMenu* menu_ = nullptr;
  std::map<int, std::string> items_;  // identifier -> project folder, of the last opening
};

// What the menu's logic asks of `frame`, done with its dialogs and conversation.
std::unique_ptr<ProjectsSurface> projects_surface(MainFrame& frame);

}  // namespace vellora::ui
