#include "ui/projects_menu_seam.h"

#include <string>

#include <wx/menu.h>

#include "ui/main_frame.h"
#include "ui/native_transcript.h"

namespace vellora::ui {
namespace {

// Until the projects list is part of the program, the menu holds its fixed items, so that
// their keys answer, and each says it is not available yet.
class NoProjectsMenu : public ProjectsMenuOwner {
 public:
  explicit NoProjectsMenu(MainFrame& frame) : frame_(frame) {}

  void build(wxMenu* menu) override {
    menu->AppendSeparator();
    add(menu, "Assistant\tCtrl+Shift+A",
        "Open the Vellora Assistant, the one window for anything outside a specific project", "The Assistant");
    auto* actions = new wxMenu;
    add(actions, "&Create new project...\tCtrl+Shift+N",
        "Create a new empty project folder and open it in a new window", "Creating a project");
    add(actions, "&Open folder as project...", "Open any folder as a project in a separate window",
        "Opening a folder as a project");
    add(actions, "Set projects &folder...", "Choose the root folder that contains all your projects",
        "Setting the projects folder");
    add(actions, "Open projects folder in File &Explorer", "Show the folder that contains all your projects",
        "Showing the projects folder");
    menu->AppendSubMenu(actions, "Project folder actions",
                        "Create a project, open a folder as one, or choose where your projects live");
  }
  void repopulate(wxMenu*) override {}

 private:
  void add(wxMenu* menu, const char* label, const char* help, const std::string& what) {
    wxMenuItem* item = menu->Append(wxID_ANY, label, help);
    frame_.Bind(
        wxEVT_MENU,
        [this, what](wxCommandEvent&) {
          frame_.transcript().announce(what + " is not available in this version yet.");
        },
        item->GetId());
  }

  MainFrame& frame_;
};

}  // namespace

std::unique_ptr<ProjectsMenuOwner> make_projects_menu(MainFrame& frame) {
  return std::make_unique<NoProjectsMenu>(frame);
}

}  // namespace vellora::ui
