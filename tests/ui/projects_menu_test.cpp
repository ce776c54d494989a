// The Projects menu as a real menu of a real window's menu bar: its layout, the projects it
// lists each time it opens (never piling up the old items), and choosing one.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/frame.h>
#include <wx/menu.h>

#include "platform/files.h"
#include "store/store_fixture.h"
#include "ui/gui_util.h"
#include "ui/main_window/projects_menu.h"
#include "window_logic/scripted_projects_window.h"

using namespace vellora;
using vellora::test::ScriptedWindow;
namespace fs = std::filesystem;

namespace {

class ProjectsMenuWindow : public vellora::testing::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    root = base_ / "Projects";
    fs::create_directories(root);
    window.folder = platform::path_string(base_);
    frame = new wxFrame(nullptr, wxID_ANY, "Projects menu test");
    menu = std::make_unique<ui::ProjectsMenu>(frame, logic);
    bar = new wxMenuBar;
    auto* projects = new wxMenu;
    menu->build(projects);
    bar->Append(projects, "&Projects");
    bar->Append(new wxMenu, "&Claude");
    frame->SetMenuBar(bar);
    frame->Show();
  }
  void TearDown() override {
    menu.reset();
    frame->Destroy();
    test::pump();
    WorkingFolderTest::TearDown();
  }
  static std::vector<std::string> labels_of(const wxMenu* of) {
    std::vector<std::string> out;
    for (const wxMenuItem* item : of->GetMenuItems()) {
      out.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().ToStdString(wxConvUTF8));
    }
    return out;
  }
  // The window rebuilds the items each time the menu opens.
  void open_menu() { menu->repopulate(menu->menu()); }

  fs::path root;
  ScriptedWindow window;
  ProjectsMenuLogic logic{window, [](std::function<void()> work) { work(); }};
  wxFrame* frame = nullptr;
  wxMenuBar* bar = nullptr;
  std::unique_ptr<ui::ProjectsMenu> menu;
};

const std::vector<std::string> FIXED = {"-", "Assistant\tCtrl+Shift+A", "Project folder actions"};

std::vector<std::string> with_fixed(std::vector<std::string> projects) {
  projects.insert(projects.end(), FIXED.begin(), FIXED.end());
  return projects;
}

TEST_F(ProjectsMenuWindow, TheMenuListsTheProjectsEachTimeItOpensAndChoosingOneOpensIt) {
  EXPECT_EQ(bar->GetMenuLabel(0), "&Projects") << "the menu bar begins with it";
  open_menu();
  EXPECT_EQ(labels_of(menu->menu()), FIXED) << "no root: only the separator, the Assistant and the actions";
  const wxMenuItem* actions = menu->menu()->FindItemByPosition(2);
  ASSERT_TRUE(actions->GetSubMenu());
  EXPECT_EQ(labels_of(actions->GetSubMenu()),
            (std::vector<std::string>{"&Create new project...\tCtrl+Shift+N", "&Open folder as project...",
                                      "Set projects &folder...", "Open projects folder in File &Explorer"}));

  save(PROJECTS_ROOT, platform::path_string(root));
  for (const char* name : {"apple", "Zebra", ".git", "Tom & Jerry"}) fs::create_directories(root / name);
  std::error_code no_link;  // where links cannot be made, the listing is the same
  fs::create_directory_symlink(base_, root / "Linked", no_link);
  open_menu();
  EXPECT_EQ(labels_of(menu->menu()), with_fixed({"Tom && Jerry", "Zebra", "apple"}));
  EXPECT_EQ(menu->menu()->FindItemByPosition(0)->GetHelp().ToStdString(wxConvUTF8),
            platform::path_string(root / "Tom & Jerry"));

  fs::create_directories(root / "Bakery");
  for (int i = 0; i < 3; ++i) open_menu();
  EXPECT_EQ(labels_of(menu->menu()), with_fixed({"Bakery", "Tom && Jerry", "Zebra", "apple"}))
      << "old items never pile up";

  // Choosing the second item opens its folder (in a new window: this window is elsewhere).
  wxCommandEvent chosen(wxEVT_MENU, menu->menu()->FindItemByPosition(1)->GetId());
  frame->ProcessWindowEvent(chosen);
  ASSERT_TRUE(test::pump_until([&] { return !window.launched.empty(); }));
  EXPECT_EQ(window.launched, std::vector<std::string>{platform::path_string(root / "Tom & Jerry")});
}

}  // namespace
