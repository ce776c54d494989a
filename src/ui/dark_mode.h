// The dark theme on the real controls, and ThemedDialog, the base of every dialog the
// program builds. The toolkit stays light: only colours, visual-style names and painting
// change, so every control keeps the class and style from which screen readers take its
// role. What no Windows theme draws dark is painted by the painter (ui/win32/painter.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "ui/main_window/window_chrome.h"
#include "ui/paint_rules.h"

class wxFrame;

namespace vellora::ui {

wxColour colour(Rgb rgb);

// How `apply` treats a kind of control, by the first row of its table that matches.
enum class Treatment { check, button, label, list_box, multiline_field, field, notebook, panel, none };
Treatment treatment_of(wxWindow* window);

// The painter's handler a treatment attaches, if any: check boxes get the check handler,
// multi-line fields the edge handler, notebooks the tab handler.
std::optional<paint::Kind> painter_kind(Treatment treatment);

// Sets the process-wide flag to whether `theme` is exactly "dark", and the popup menus'
// mode with it. Dialogs read the flag as they are shown.
void set_theme(const std::string& theme);
bool is_dark();

// Brings controls that stay open across a theme change to the current theme, either way:
// the dark visual style or Windows' default, and on a text field the edge handler. The
// caller sets its own colours afterwards.
void theme_live_controls(const std::vector<wxWindow*>& windows);

// Brings a frame's menu bar, popup menus and status bar to the current theme. Call once
// the menu bar and status bar exist, and again after every `set_theme`.
void theme_frame(wxFrame* frame);

// Keeps the popup menus a window opens readable in the dark theme; a frame has this from
// `theme_frame`, any other window that opens menus needs it once.
void theme_popup_menus(WXWidget window);

// Logs "dark_mode painter: {type}: {text}" to the default named log, the first time that
// exact line comes in this process only.
void log_painter_failure(const std::string& type, const std::string& text);

// Darkens a dialog or frame and every control in it while the theme is dark; in the light
// theme it does nothing at all. Call once every control exists, before showing.
void apply(wxWindow* top);

// A dialog that takes the current theme as it is shown.
class ThemedDialog : public wxDialog {
 public:
  using wxDialog::wxDialog;
  bool Show(bool show = true) override;
  int ShowModal() override;
};

}  // namespace vellora::ui
