#include "ui/main_window/projects_menu.h"

#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "platform/shell.h"
#include "processes/launcher.h"
#include "projects/folder_links.h"
#include "ui/gui_post.h"
#include "ui/main_window/native_transcript.h"
#include "ui/wx_text.h"

namespace vellora::ui {

ProjectsMenu::ProjectsMenu(wxFrame* frame, ProjectsMenuLogic& logic) : frame_(frame), logic_(logic) {}

void ProjectsMenu::build(wxMenu* menu) {
  menu_ = menu;
  menu_->AppendSeparator();
  // No mnemonic on the top level: the projects' own names keep every letter.
  menu_->Append(ID_OPEN_ASSISTANT, "Assistant\tCtrl+Shift+A",
                "Open the Vellora Assistant, the one window for anything outside a specific project");
  auto* actions = new wxMenu;
  actions->Append(ID_NEW_PROJECT, "&Create new project...\tCtrl+Shift+N",
                  "Create a new empty project folder and open it in a new window");
  actions->Append(ID_OPEN_FOLDER_AS_PROJECT, "&Open folder as project...",
                  "Open any folder as a project in a separate window");
  actions->Append(ID_SET_PROJECTS_FOLDER, "Set projects &folder...",
                  "Choose the root folder that contains all your projects");
  actions->Append(ID_SHOW_PROJECTS_FOLDER, "Open projects folder in File &Explorer",
                  "Show the folder that contains all your projects");
  menu_->AppendSubMenu(actions, "Project folder actions",
                       "Create a project, open a folder as one, or choose where your projects live");

  // A dialog chosen from a menu opens once the menu has closed.
  const auto later = [this](void (ProjectsMenuLogic::*action)()) {
    return [this, action](wxCommandEvent&) { frame_->CallAfter([this, action] { (logic_.*action)(); }); };
  };
  frame_->Bind(wxEVT_MENU, later(&ProjectsMenuLogic::open_assistant), ID_OPEN_ASSISTANT);
  frame_->Bind(wxEVT_MENU, later(&ProjectsMenuLogic::on_new_project), ID_NEW_PROJECT);
  frame_->Bind(wxEVT_MENU, later(&ProjectsMenuLogic::on_open_folder), ID_OPEN_FOLDER_AS_PROJECT);
  frame_->Bind(wxEVT_MENU, later(&ProjectsMenuLogic::on_set_root), ID_SET_PROJECTS_FOLDER);
  frame_->Bind(wxEVT_MENU, later(&ProjectsMenuLogic::on_show_root), ID_SHOW_PROJECTS_FOLDER);
}

void ProjectsMenu::repopulate(wxMenu* menu) {
  if (!menu_ || menu != menu_) return;
  for (const auto& [id, folder] : items_) {
    frame_->Unbind(wxEVT_MENU, &ProjectsMenu::on_project, this, id);
    if (menu_->FindChildItem(id)) menu_->Destroy(id);
  }
  items_.clear();
  size_t position = 0;
  for (const auto& item : logic_.items()) {
    const int id = wxWindow::NewControlId();
    menu_->Insert(position++, id, wx(item.label), wx(item.help));
    frame_->Bind(wxEVT_MENU, &ProjectsMenu::on_project, this, id);
    items_[id] = item.path;
  }
}

void ProjectsMenu::on_project(wxCommandEvent& event) {
  const auto found = items_.find(event.GetId());
  if (found == items_.end()) return;
  frame_->CallAfter([this, folder = found->second] { logic_.open(folder); });
}

namespace {

class FrameProjectsSurface final : public ProjectsSurface {
 public:
  FrameProjectsSurface(FrameServices& frame, std::weak_ptr<bool> alive) : frame_(frame), alive_(std::move(alive)) {}

  std::string cwd() const override { return frame_.cwd(); }
  bool is_launcher() const override { return frame_.role() == ROLE_LAUNCHER; }
  // The background process holds no host of its own yet: every window asks over the pipe.
  bool in_background() const override { return false; }
  void show_assistant_here() override {}
  void restart_in(const std::string& folder) override { frame_.restart_engine(folder, std::nullopt, false); }
  void launch(const std::string& folder) override { launch_new_instance(folder, false); }
  void notify(const std::string& text, const std::string& speaker) override { frame_.notify(text, speaker); }
  void say(const std::string& text) override { frame_.transcript().announce(text); }

  std::optional<std::string> choose_folder(const std::string& title, const std::string& start) override {
    wxDirDialog dialog(&frame_.window(), wx(title), wx(start), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    const bool chosen = dialog.ShowModal() == wxID_OK;
    frame_.transcript().focus_input();
    if (!chosen) return std::nullopt;
    return dialog.GetPath().ToStdString(wxConvUTF8);
  }

  std::optional<std::string> ask_project_name() override {
    wxTextEntryDialog dialog(&frame_.window(), "Name for the new project:", "Create new project");
    const bool given = dialog.ShowModal() == wxID_OK;
    frame_.transcript().focus_input();
    if (!given) return std::nullopt;
    return dialog.GetValue().ToStdString(wxConvUTF8);
  }

  bool ask_open_existing(const std::string& name) override {
    wxMessageDialog ask(&frame_.window(),
                        wx("A project called " + name + " already exists.\n\nOpen it in a new window instead?"),
                        "Project already exists", wxCENTRE | wxYES_NO | wxICON_QUESTION);
    const bool yes = ask.ShowModal() == wxID_YES;
    frame_.transcript().focus_input();
    return yes;
  }

  void set_root(const std::string& folder) override {
    // The links move on a worker, which may report after the window has gone.
    folder_links::set_root(folder, [alive = alive_, frame = &frame_](const folder_links::Problems& problems) {
      post_while_alive(alive, [frame, problems] { frame->links_problems(problems); });
    });
  }

  bool show_folder(const std::string& folder, std::string& error) override {
    if (platform::open_address(folder)) return true;
    error = "the system did not open it.";
    return false;
  }

 private:
  FrameServices& frame_;
  std::weak_ptr<bool> alive_;
};

}  // namespace

std::unique_ptr<ProjectsSurface> projects_surface(FrameServices& frame) {
  return std::make_unique<FrameProjectsSurface>(frame, frame.alive());
}

WindowProjectsMenu::WindowProjectsMenu(FrameServices& frame)
    : surface_(projects_surface(frame)),
      logic_(*surface_,
             [alive = frame.alive()](std::function<void()> work) { post_while_alive(alive, std::move(work)); }),
      menu_(&frame.window(), logic_) {}

}  // namespace vellora::ui
