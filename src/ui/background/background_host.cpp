#include "ui/background/background_host.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/iconloc.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "platform/known_folders.h"
#include "processes/peers.h"
#include "store/applog.h"
#include "ui/app.h"
#include "ui/dark_mode.h"
#include "ui/gui_post.h"
#include "ui/main_window/main_frame.h"
#include "ui/tray_balloon.h"
#include "ui/wx_text.h"

namespace vellora::ui {
namespace {

wxIcon program_icon() {
  // An executable without icons is not worth a message box.
  wxLogNull quiet;
  wxIcon icon(wxIconLocation(wx(platform::program_path())));
  if (icon.IsOk()) return icon;
  return wxArtProvider::GetIcon(wxART_INFORMATION, wxART_OTHER, wxSize(16, 16));
}

// The reserved command ids: two Show items at most, then Exit.
constexpr int SHOW_FIRST = wxID_HIGHEST + 701;
constexpr int EXIT_ITEM = wxID_HIGHEST + 710;

}  // namespace

TrayIcon::TrayIcon(BackgroundHost& host, std::function<void(bool)> show) : host_(host), show_(std::move(show)) {
  SetIcon(program_icon(), wx(TRAY_TOOLTIP));
  // The icon's hidden message window opens the popup menus.
  for (wxWindow* window : wxTopLevelWindows) {
    if (window && !window->IsShown()) theme_popup_menus(window->GetHandle());
  }
  Bind(wxEVT_TASKBAR_LEFT_UP, [this](wxTaskBarIconEvent&) { show_first(); });
  Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) { show_first(); });
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent& event) {
        const std::size_t index = static_cast<std::size_t>(event.GetId() - SHOW_FIRST);
        const auto windows = host_.tray_windows();
        // Only while a window still stands at that place in the list.
        if (index < windows.size()) show_(windows[index].second);
      },
      SHOW_FIRST, SHOW_FIRST + 1);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { host_.exit(); }, EXIT_ITEM);
}

void TrayIcon::show_first() {
  const auto windows = host_.tray_windows();
  if (!windows.empty()) show_(windows.front().second);
}

wxMenu* TrayIcon::CreatePopupMenu() {
  auto* menu = new wxMenu();
  int id = SHOW_FIRST;
  for (const auto& [label, assistant] : host_.tray_windows()) menu->Append(id++, wx("&Show " + label));
  menu->AppendSeparator();
  menu->Append(EXIT_ITEM, "E&xit Vellora in the background");
  return menu;
}

void TrayIcon::notify(const std::string& title, const std::string& text) {
  if (!show_balloon(*this, title, text, 10000)) log_line("tray: notification not shown: the system refused it");
}

BackgroundWindows::BackgroundWindows() : watch_([this] { post([this] { host_.apply(); }); }), host_(*this) {}

BackgroundWindows::~BackgroundWindows() { watch_.stop(); }

void BackgroundWindows::make_tray() {
  tray_ = std::make_unique<TrayIcon>(host_, [this](bool assistant) { show(assistant); });
}

void BackgroundWindows::remove_tray() {
  if (!tray_) return;
  tray_->RemoveIcon();
  tray_.reset();
}

void BackgroundWindows::show(bool assistant) {
  if (assistant) {
    host_.show_assistant();
  } else if (launcher_) {
    launcher_->show_from_tray();
  }
}

MainFrame* BackgroundWindows::background_window(const std::string& folder, const char* role) {
  MainFrameOptions options;
  options.cwd = folder;
  options.role = role;
  options.owner = &host_;
  return new MainFrame(options);
}

void BackgroundWindows::build_launcher(const std::string& folder) {
  launcher_ = background_window(folder, ROLE_LAUNCHER);
}

void BackgroundWindows::close_launcher() {
  if (launcher_) launcher_->close_for_good();
  launcher_ = nullptr;
}

bool BackgroundWindows::assistant_shown() const { return assistant_ && assistant_->IsShown(); }

void BackgroundWindows::build_assistant(const std::string& folder) {
  assistant_ = background_window(folder, ROLE_ASSISTANT);
}

void BackgroundWindows::show_assistant_window() {
  if (assistant_) assistant_->show_from_tray();
}

void BackgroundWindows::close_assistant() {
  if (assistant_) assistant_->close_for_good();
  assistant_ = nullptr;
}

VoiceTurns* BackgroundWindows::assistant_turns() { return assistant_ ? assistant_->voice() : nullptr; }

bool BackgroundWindows::take_spoken(std::int64_t hwnd, const std::string& text) {
  if (assistant_ && assistant_->take_spoken(hwnd, text)) return true;
  return launcher_ && launcher_->take_spoken(hwnd, text);
}

void BackgroundWindows::notify(const std::string& title, const std::string& text) {
  if (tray_) return tray_->notify(title, text);
  wxMessageBox(wx(text), wx(title), wxOK | wxICON_INFORMATION);
}

std::vector<int> BackgroundWindows::other_windows() { return peers::find(); }

void BackgroundWindows::end_main_loop() {
  if (wxTheApp) wxTheApp->ExitMainLoop();
}

void BackgroundWindows::post(std::function<void()> work) { post_to_gui(std::move(work)); }

int run_background_app(int argc, char** argv, const StartSwitches& switches) {
  if (!start_gui(argc, argv)) return 1;
  // The process lives on with no window of its own.
  wxTheApp->SetExitOnFrameDelete(false);
  int status = 0;
  {
    BackgroundWindows windows;
    BackgroundHost& host = windows.host();
    // Nothing is asked to close or vetoed before the session ends; at its end, exit.
    wxTheApp->Bind(wxEVT_QUERY_END_SESSION, [](wxCloseEvent& event) { event.Skip(false); });
    wxTheApp->Bind(wxEVT_END_SESSION, [&host](wxCloseEvent&) { host.exit(); });
    peers::on_show_assistant([&host] { return host.asked_for_assistant(); });
    peers::on_reconfigure([&host] { return host.asked_to_reconfigure(); });
    if (host.start(switches.assistant)) status = wxTheApp->OnRun();
    host.exit();
    // The pipe's requests from here on are answered "no", so the asker starts a fresh
    // background instead of counting on this one.
    peers::on_show_assistant([] { return false; });
    peers::on_reconfigure([] { return false; });
  }
  finish_gui();
  return status;
}

}  // namespace vellora::ui
