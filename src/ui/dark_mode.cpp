#include "ui/dark_mode.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "store/applog.h"
#include "ui/native_chrome.h"

namespace vellora::ui {
namespace {
bool dark = false;

void colours(wxWindow* w, Rgb fg, Rgb bg) {
  w->SetForegroundColour(colour(fg));
  w->SetBackgroundColour(colour(bg));
}
}  // namespace

wxColour colour(Rgb rgb) { return wxColour(rgb.red, rgb.green, rgb.blue); }

Treatment treatment_of(wxWindow* w) {
  if (wxDynamicCast(w, wxCheckBox) || wxDynamicCast(w, wxRadioButton)) return Treatment::check;
  if (wxDynamicCast(w, wxButton)) return Treatment::button;
  if (wxDynamicCast(w, wxStaticText) || wxDynamicCast(w, wxStaticBox)) return Treatment::label;
  if (wxDynamicCast(w, wxListBox)) return Treatment::list_box;
  if (auto* text = wxDynamicCast(w, wxTextCtrl))
    return text->IsMultiLine() ? Treatment::multiline_field : Treatment::field;
  if (wxDynamicCast(w, wxChoice) || wxDynamicCast(w, wxComboBox) || wxDynamicCast(w, wxSpinCtrl))
    return Treatment::field;
  if (wxDynamicCast(w, wxNotebook)) return Treatment::notebook;
  if (wxDynamicCast(w, wxPanel) || wxDynamicCast(w, wxTopLevelWindow)) return Treatment::panel;
  return Treatment::none;
}

std::optional<paint::Kind> painter_kind(Treatment treatment) {
  switch (treatment) {
    case Treatment::check: return paint::Kind::check;
    case Treatment::multiline_field: return paint::Kind::edge;
    case Treatment::notebook: return paint::Kind::tabs;
    default: return std::nullopt;
  }
}

void set_theme(const std::string& theme) {
  dark = theme == "dark";
  native::set_menu_mode(dark);
}

bool is_dark() { return dark; }

void theme_live_controls(const std::vector<wxWindow*>& windows) {
  for (wxWindow* w : windows) {
    if (!w) continue;
    native::set_visual_style(w, dark ? L"DarkMode_Explorer" : nullptr);
    if (wxDynamicCast(w, wxTextCtrl)) native::attach(w, paint::Kind::edge);
    native::redraw(w);
  }
}

void theme_frame(wxFrame* frame) {
  if (!frame) return;
  native::attach(frame, paint::Kind::menu_bar);
  native::attach(frame, paint::Kind::popup_menus);
  if (wxWindow* status = frame->GetStatusBar()) {
    native::attach(status, paint::Kind::status);
    native::redraw(status);
  }
  native::redraw_frame(frame);
}

void theme_popup_menus(WXWidget window) { native::attach_handle(window, paint::Kind::popup_menus); }

void log_painter_failure(const std::string& type, const std::string& text) {
  static paint::LogOnce written;
  std::string line = paint::failure_line(type, text);
  if (written.first(line)) log_line("selfdrive", line);
}

void apply(wxWindow* top) {
  if (!dark || !top) return;
  apply_dark_titlebar(top, true);
  std::vector<wxWindow*> stack{top};
  while (!stack.empty()) {
    wxWindow* w = stack.back();
    stack.pop_back();
    Treatment treatment = treatment_of(w);
    switch (treatment) {
      case Treatment::check:
        // Never a colour on a check box or radio button: the toolkit would make it
        // owner-drawn, and screen readers would meet a push button with no checked state.
        // The painter draws its label instead, over the dark style's glyph.
        break;
      case Treatment::button: native::set_visual_style(w, L"DarkMode_Explorer"); break;
      case Treatment::label: colours(w, palette::TEXT, palette::BG); break;
      case Treatment::list_box:
      case Treatment::multiline_field:
        native::set_visual_style(w, L"DarkMode_Explorer");
        colours(w, palette::TEXT, palette::FIELD);
        break;
      case Treatment::field:
        native::set_visual_style(w, L"DarkMode_CFD");
        colours(w, palette::TEXT, palette::FIELD);
        break;
      case Treatment::notebook:
      case Treatment::panel: w->SetBackgroundColour(colour(palette::BG)); break;
      case Treatment::none: break;
    }
    if (auto kind = painter_kind(treatment)) native::attach(w, *kind);
    for (wxWindow* child : w->GetChildren()) stack.push_back(child);
  }
  native::redraw(top);
}

bool ThemedDialog::Show(bool show) {
  if (show) apply(this);
  return wxDialog::Show(show);
}

int ThemedDialog::ShowModal() {
  apply(this);
  return wxDialog::ShowModal();
}

}  // namespace vellora::ui
