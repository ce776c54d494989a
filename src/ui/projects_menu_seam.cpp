#include "ui/projects_menu_seam.h"

#include "ui/gui_post.h"
#include "ui/main_frame.h"
#include "ui/projects_menu.h"

namespace vellora::ui {
namespace {

// The projects folder's menu with what it asks done by the window: the frame's dialogs,
// conversation and launches, its work posted back only while the window lives.
class FrameProjectsMenu : public ProjectsMenuOwner {
 public:
  explicit FrameProjectsMenu(MainFrame& frame)
      : surface_(projects_surface(frame)),
        logic_(*surface_,
               [alive = frame.alive()](std::function<void()> work) { post_while_alive(alive, std::move(work)); }),
        menu_(&frame, logic_) {}

  void build(wxMenu* menu) override { menu_.build(menu); }
  void repopulate(wxMenu* menu) override { menu_.repopulate(menu); }

 private:
  std::unique_ptr<ProjectsSurface> surface_;
  ProjectsMenuLogic logic_;
  ProjectsMenu menu_;
};

}  // namespace

std::unique_ptr<ProjectsMenuOwner> make_projects_menu(MainFrame& frame) {
  return std::make_unique<FrameProjectsMenu>(frame);
}

}  // namespace vellora::ui
