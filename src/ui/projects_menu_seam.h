// The Projects menu as the window sees it: the window puts an empty menu first on its bar
// and hands it to the menu's owner, which fills it once and rebuilds its project items
// each time the menu opens.
#pragma once

#include <memory>

class wxMenu;

namespace vellora::ui {

class MainFrame;

class ProjectsMenuOwner {
 public:
  virtual ~ProjectsMenuOwner() = default;
  // Fills the menu and binds its items on the window; once, as the bar is built.
  virtual void build(wxMenu* menu) = 0;
  // Rebuilds the project items; each time the menu opens.
  virtual void repopulate(wxMenu* menu) = 0;
};

// The owner of one window's Projects menu.
std::unique_ptr<ProjectsMenuOwner> make_projects_menu(MainFrame& frame);

}  // namespace vellora::ui
