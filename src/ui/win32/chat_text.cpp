// The transcript control on Windows: the rich edit (RICHEDIT50W, msftedit) that
// wxTextCtrl makes for wxTE_RICH2, driven by its own messages. Its positions are UTF-16
// code units with one CR a paragraph, which is how the transcript model counts.
#include <windows.h>
#include <richedit.h>

#include <wx/textctrl.h>

#include "platform/win32/wide.h"
#include "ui/chat_text.h"
#include "ui/paint_rules.h"

namespace vellora::ui {
namespace {
HWND handle(wxTextCtrl* control) { return static_cast<HWND>(control->GetHWND()); }

LRESULT send(wxTextCtrl* control, UINT msg, WPARAM wparam = 0, LPARAM lparam = 0) {
  return SendMessageW(handle(control), msg, wparam, lparam);
}

void select(wxTextCtrl* control, long from, long to) {
  CHARRANGE range{from, to};
  send(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

std::string range_text(wxTextCtrl* control, long from, long to) {
  if (to <= from) return {};
  std::wstring buffer(static_cast<std::size_t>(to - from) + 1, L'\0');
  TEXTRANGEW range{{from, to}, buffer.data()};
  auto got = send(control, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  buffer.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return platform::narrow(buffer);
}
}  // namespace

struct ChatText::Impl {
  bool held = false;
  bool dark_links = false;
};

ChatText::ChatText(wxWindow* parent) : impl_(std::make_unique<Impl>()) {
  control_ = new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_NOHIDESEL, wxDefaultValidator, "Chat");
}

ChatText::~ChatText() = default;

void ChatText::load(const std::vector<TextRun>& /*runs*/, const std::string& rtf, bool append) {
  SETTEXTEX how{ST_DEFAULT, CP_ACP};
  if (!append) {
    send(control_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(rtf.c_str()));
    return;
  }
  auto [from, to] = selection();
  long end = length();
  select(control_, end, end);
  how.flags = 2;  // ST_SELECTION: replace the (empty) selection at the end
  send(control_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(rtf.c_str()));
  select(control_, from, to);
}

void ChatText::freeze() { control_->Freeze(); }
void ChatText::thaw() { control_->Thaw(); }

// The rich edit lays each load out as it takes it: holding only keeps it from painting.
void ChatText::hold() {
  if (impl_->held) return;
  impl_->held = true;
  control_->Freeze();
}

void ChatText::release(long caret) {
  if (impl_->held) {
    impl_->held = false;
    control_->Thaw();
  }
  set_caret(caret);
}

bool ChatText::held() const { return impl_->held; }

bool ChatText::laying_out() const { return false; }

long ChatText::length() const {
  GETTEXTLENGTHEX how{GTL_NUMCHARS | GTL_PRECISE, 1200};
  return static_cast<long>(send(control_, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
}

std::string ChatText::text() const {
  std::string out = range_text(control_, 0, length());
  for (auto& c : out) {
    if (c == '\r') c = '\n';
  }
  return out;
}

std::pair<long, long> ChatText::selection() const {
  CHARRANGE range{0, 0};
  send(control_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  return {range.cpMin, range.cpMax};
}

void ChatText::set_selection(long from, long to) { select(control_, from, to); }

void ChatText::set_caret(long pos) {
  select(control_, pos, pos);
  send(control_, EM_SCROLLCARET);
}

void ChatText::show_position(long pos) {
  auto line = static_cast<long>(send(control_, EM_EXLINEFROMCHAR, 0, pos));
  auto first = static_cast<long>(send(control_, EM_GETFIRSTVISIBLELINE));
  RECT view{};
  send(control_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&view));
  POINTL at{};
  send(control_, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), pos);
  // Only scroll when the line is outside the visible rectangle.
  if (line < first || at.y >= view.bottom || at.y < view.top) send(control_, EM_LINESCROLL, 0, line - first);
}

std::string ChatText::line_at(long pos) const {
  auto line = send(control_, EM_EXLINEFROMCHAR, 0, pos);
  auto start = static_cast<long>(send(control_, EM_LINEINDEX, static_cast<WPARAM>(line)));
  auto count = static_cast<long>(send(control_, EM_LINELENGTH, static_cast<WPARAM>(start)));
  std::string out = range_text(control_, start, start + count);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
  return out;
}

void ChatText::set_links(const std::vector<std::pair<long, long>>& ranges) {
  if (ranges.empty()) return;
  // The control notifies nothing while the links are set: one selection change each would
  // reach the window and the screen reader.
  auto mask = static_cast<LPARAM>(send(control_, EM_GETEVENTMASK));
  send(control_, EM_SETEVENTMASK, 0, 0);
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_LINK;
  format.dwEffects = CFE_LINK;
  if (impl_->dark_links) {
    // The link effect stays (it is what tells a screen reader that the text is a link); what
    // lies behind the text is what changes, so the link reads whichever blue is drawn.
    format.dwMask |= CFM_COLOR | CFM_BACKCOLOR;
    format.crTextColor = paint::colorref(palette::LINK_TEXT);
    format.crBackColor = paint::colorref(palette::LINK_BACK);
  }
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
    select(control_, it->first, it->second);
    send(control_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  }
  send(control_, EM_SETEVENTMASK, 0, mask);
}

void ChatText::set_dark_links(bool dark) { impl_->dark_links = dark; }

void ChatText::enable_link_notifications() {
  auto mask = static_cast<LPARAM>(send(control_, EM_GETEVENTMASK));
  send(control_, EM_SETEVENTMASK, 0, mask | ENM_LINK);
}

}  // namespace vellora::ui

namespace vellora::ui {

void ChatText::on_link_click(std::function<void(long position)> clicked) {
  // The rich edit's link notification, which wxWidgets passes on as a URL event.
  control_->Bind(wxEVT_TEXT_URL, [clicked](wxTextUrlEvent& e) {
    if (e.GetMouseEvent().LeftUp()) clicked(e.GetURLStart());
    e.Skip();
  });
}

}  // namespace vellora::ui
