#include "ui/native_chrome.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/statusbr.h>

#include "ui/dark_mode.h"

namespace vellora::ui::native {
namespace {
// The theme's colours on a GTK widget, or the toolkit's own in the light theme.
void theme_colours(wxWindow* w) {
  if (!w) return;
  w->SetForegroundColour(is_dark() ? colour(palette::TEXT) : wxNullColour);
  w->SetBackgroundColour(is_dark() ? colour(palette::BG) : wxNullColour);
  w->Refresh();
}
}  // namespace

// GTK has no visual-style names, caption-bar attribute, menu mode or window subclasses:
// only the menu bar's and status bar's colours follow the theme.
void set_visual_style(wxWindow*, const wchar_t*) {}
bool system_prefers_dark() { return wxSystemSettings::GetAppearance().IsDark(); }

bool dark_titlebar(wxWindow*, bool) { return false; }
void set_menu_mode(bool) {}
bool set_program_icon(wxWindow*) { return false; }

void attach(wxWindow* window, paint::Kind kind) {
  if (kind == paint::Kind::status) {
    theme_colours(wxDynamicCast(window, wxStatusBar));
  } else if (kind == paint::Kind::menu_bar) {
    if (auto* frame = wxDynamicCast(window, wxFrame)) theme_colours(frame->GetMenuBar());
  }
}

void attach_handle(WXWidget, paint::Kind) {}
bool attached(WXWidget, paint::Kind) { return false; }
std::size_t subclasses_installed() { return 0; }

void redraw(wxWindow* window) {
  if (window) window->Refresh();
}

void redraw_frame(wxWindow* frame) { redraw(frame); }

}  // namespace vellora::ui::native
