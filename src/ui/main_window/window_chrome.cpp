#include "ui/main_window/window_chrome.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <cmath>
#include <optional>

#include "store/setting.h"
#include "text/text_trim.h"
#include "ui/native_chrome.h"

namespace vellora::ui {
namespace {
// A stored size element as a whole number: a number loses its fraction, a string must
// hold a whole number.
std::optional<long long> whole(const nlohmann::json& v) {
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e15) return std::nullopt;
    return static_cast<long long>(std::trunc(d));
  }
  if (v.is_string()) {
    std::string s = trim_white_space(v.get<std::string>());
    if (s.empty()) return std::nullopt;
    std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size() || s.size() - i > 15) return std::nullopt;
    for (std::size_t j = i; j < s.size(); ++j) {
      if (s[j] < '0' || s[j] > '9') return std::nullopt;
    }
    return std::stoll(s);
  }
  return std::nullopt;
}
}  // namespace

Rgb panel_bg(const std::string& theme) { return theme == "dark" ? Rgb{21, 24, 29} : Rgb{255, 255, 255}; }

std::string title_prefix() {
  wxString value;
  std::string label;
  if (wxGetEnv("CLAUDE_TERM_LABEL", &value)) label = trim_white_space(value.utf8_string());
  return label.empty() ? "Vellora" : "Vellora (" + label + ")";
}

std::string resolve_theme(const nlohmann::json& choice, bool system_dark) {
  if (choice.is_string()) {
    const auto& s = choice.get_ref<const std::string&>();
    if (s == "light" || s == "dark") return s;
  }
  return system_dark ? "dark" : "light";
}

std::string resolve_theme(const nlohmann::json& choice) {
  bool dark = false;
  try {
    dark = native::system_prefers_dark();
  } catch (...) {
  }
  return resolve_theme(choice, dark);
}

void use_light_native_controls(wxApp&) {
  // wxWidgets 3.2 has no dark appearance of its own (wxApp::SetAppearance arrives with
  // 3.4), so the toolkit already stays light and its check boxes stay real check boxes.
}

bool apply_dark_titlebar(wxWindow* frame, bool dark) { return native::dark_titlebar(frame, dark); }

SizeDip frame_size_dip(const nlohmann::json& window_size) {
  if (!window_size.is_array() || window_size.size() != 2) return DEFAULT_FRAME_SIZE_DIP;
  auto w = whole(window_size[0]);
  auto h = whole(window_size[1]);
  if (!w || !h) return DEFAULT_FRAME_SIZE_DIP;
  auto clamp = [](long long v, int least) {
    return static_cast<int>(std::min<long long>(std::max<long long>(v, least), 1 << 20));
  };
  return {clamp(*w, MIN_FRAME_SIZE_DIP.width), clamp(*h, MIN_FRAME_SIZE_DIP.height)};
}

SizeDip saved_frame_size_dip() {
  try {
    return frame_size_dip(read(WINDOW_SIZE));
  } catch (...) {
    return DEFAULT_FRAME_SIZE_DIP;
  }
}

void restore_frame_size(wxTopLevelWindow* frame) {
  if (!frame) return;
  SizeDip dip = saved_frame_size_dip();
  wxSize size = frame->FromDIP(wxSize(dip.width, dip.height));
  wxRect work = wxGetClientDisplayRect();
  if (work.width > 0) size.x = std::min(size.x, work.width);
  if (work.height > 0) size.y = std::min(size.y, work.height);
  frame->SetSize(size);
  if (read(WINDOW_MAXIMISED)) frame->Maximize(true);
}

void save_window_state(wxTopLevelWindow* frame) {
  try {
    if (!frame || frame->IsIconized()) return;
    const bool maximised = frame->IsMaximized();
    if (maximised) {
      save(WINDOW_MAXIMISED, true);
      return;
    }
    const wxSize dip = frame->ToDIP(frame->GetSize());
    save_settings({change(WINDOW_MAXIMISED, false), change(WINDOW_SIZE, nlohmann::json::array({dip.x, dip.y}))});
  } catch (...) {
  }
}

}  // namespace vellora::ui
