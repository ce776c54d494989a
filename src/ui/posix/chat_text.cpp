// The GTK stand-in of the transcript control. GTK counts positions in characters, the rest
// of the program in UTF-16 code units: the characters outside the Basic Multilingual Plane,
// which count two units, are noted as the text is loaded, and every position is mapped.
//
// GTK's text view lays its lines out in the background, in idle time of its own that comes
// after input and drawing but before wx's idle time, where posted calls run. A line not laid
// out yet has no height: a scroll down to it lays out, at once, every line above it. So a
// whole document goes in out of view (wx's freezing gives the view an empty buffer of its own
// meanwhile, and nothing is laid out), is shown from the top, and is scrolled only once GTK
// has laid it all out, which wx's first idle time after it tells; posted calls are run from a
// timer meanwhile, which GTK serves with input.
#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <memory>

#include "ui/chat_text.h"
#include "ui/wx_text.h"

namespace vellora::ui {

namespace {
// How often posted calls are run while GTK lays a document out.
constexpr int POSTED_CALLS_MS = 10;
}  // namespace

struct ChatText::Impl {
  // For each character outside the BMP: its position in characters and in UTF-16 units.
  std::vector<long> wide_chars;
  std::vector<long> wide_units;
  long chars = 0;
  long units = 0;
  std::vector<std::pair<long, long>> links;

  // A whole document out of view; one released that GTK still lays out, the timer running
  // posted calls meanwhile and how often it ran since; where to scroll (in characters) when
  // it is done, and where the caret was when that was asked.
  bool held = false;
  bool laying_out = false;
  wxTimer posted_calls;
  int ticks = 0;
  long scroll_to = 0;
  long caret_then = 0;
  // Shared with the handlers bound on the control, which may outlive this object.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  void note(const std::string& utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      auto c = static_cast<unsigned char>(utf8[i]);
      if ((c & 0xC0) == 0x80) continue;  // continuation byte
      if (c >= 0xF0) {
        wide_chars.push_back(chars);
        wide_units.push_back(units);
        units += 2;
      } else {
        units += 1;
      }
      chars += 1;
    }
  }
  void reset() {
    links.clear();
    wide_chars.clear();
    wide_units.clear();
    chars = units = 0;
  }
  long to_chars(long u) const {
    // Every wide character starting before `u` counted one unit more than one character.
    auto n = std::lower_bound(wide_units.begin(), wide_units.end(), u) - wide_units.begin();
    long c = u - static_cast<long>(n);
    // A position inside a surrogate pair lands on its character.
    if (n > 0 && wide_units[n - 1] + 1 == u) c = wide_chars[n - 1];
    return std::clamp(c, 0L, chars);
  }
  // While a document is held or laid out, a scroll to `c` waits for the layout's end; answers
  // whether it waits.
  bool scroll_later(long c, wxTextCtrl* control) {
    if (!held && !laying_out) return false;
    scroll_to = c;
    caret_then = control->GetInsertionPoint();
    return true;
  }
  long to_units(long c) const {
    auto n = std::lower_bound(wide_chars.begin(), wide_chars.end(), c) - wide_chars.begin();
    return c + static_cast<long>(n);
  }
};

ChatText::ChatText(wxWindow* parent) : impl_(std::make_unique<Impl>()) {
  control_ = new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_NOHIDESEL, wxDefaultValidator, "Chat");
  std::weak_ptr<bool> alive = impl_->alive;
  impl_->posted_calls.Bind(wxEVT_TIMER, [this, alive](wxTimerEvent&) {
    ++impl_->ticks;
    if (wxTheApp->HasPendingEvents()) wxTheApp->ProcessPendingEvents();
    // A posted call may have closed the window.
    if (!alive.expired() && impl_->laying_out) impl_->posted_calls.StartOnce(POSTED_CALLS_MS);
  });
  control_->Bind(wxEVT_IDLE, [this, alive](wxIdleEvent& e) {
    e.Skip();
    // The idle time of the pass that released the document does not count: GTK had not begun.
    if (alive.expired() || !impl_->laying_out || impl_->ticks == 0) return;
    impl_->laying_out = false;
    impl_->posted_calls.Stop();
    // The user's own caret keys meanwhile (GTK scrolled for those) take precedence.
    const long caret = control_->GetInsertionPoint();
    control_->ShowPosition(caret != impl_->caret_then ? caret : impl_->scroll_to);
  });
}

ChatText::~ChatText() = default;

void ChatText::load(const std::vector<TextRun>& runs, const std::string& /*rtf*/, bool append) {
  std::string text;
  for (const auto& run : runs) text += run.text;
  if (!append) {
    impl_->reset();
    control_->ChangeValue(wxString());
  }
  long from = impl_->chars;
  long sel_from = 0, sel_to = 0;
  control_->GetSelection(&sel_from, &sel_to);
  impl_->note(text);
  // Written at a caret put at the end, which GTK then moves to the end of the text; it is put
  // back where it was. (Moving the caret with wx's insertion point would scroll to it.)
  control_->SetSelection(from, from);
  control_->WriteText(wx(text));
  if (append) control_->SetSelection(sel_from, sel_to);
}

// Each load goes on screen as it comes: GTK lays it out in its own time.
void ChatText::freeze() {}
void ChatText::thaw() {}

void ChatText::hold() {
  if (impl_->held) return;
  impl_->held = true;
  impl_->laying_out = false;
  impl_->posted_calls.Stop();
  control_->Freeze();
}

void ChatText::release(long caret) {
  if (!impl_->held) {
    set_caret(caret);
    return;
  }
  impl_->held = false;
  const long c = impl_->to_chars(caret);
  control_->SetSelection(c, c);
  // At its thaw wx scrolls to the last position asked for meanwhile: the top, whose lines GTK
  // lays out first anyway.
  control_->ShowPosition(0);
  control_->Thaw();
  impl_->laying_out = true;
  impl_->scroll_later(c, control_);
  impl_->ticks = 0;
  impl_->posted_calls.StartOnce(POSTED_CALLS_MS);
}

bool ChatText::held() const { return impl_->held; }

bool ChatText::laying_out() const { return impl_->laying_out; }

long ChatText::length() const { return impl_->units; }

std::string ChatText::text() const { return control_->GetValue().utf8_string(); }

std::pair<long, long> ChatText::selection() const {
  long from = 0, to = 0;
  control_->GetSelection(&from, &to);
  return {impl_->to_units(from), impl_->to_units(to)};
}

void ChatText::set_selection(long from, long to) { control_->SetSelection(impl_->to_chars(from), impl_->to_chars(to)); }

void ChatText::set_caret(long pos) {
  long c = impl_->to_chars(pos);
  control_->SetSelection(c, c);
  if (!impl_->scroll_later(c, control_)) control_->ShowPosition(c);
}

void ChatText::show_position(long pos) {
  long c = impl_->to_chars(pos);
  if (!impl_->scroll_later(c, control_)) control_->ShowPosition(c);
}

std::string ChatText::line_at(long pos) const {
  long x = 0, y = 0;
  if (!control_->PositionToXY(impl_->to_chars(pos), &x, &y)) return {};
  return control_->GetLineText(y).utf8_string();
}

void ChatText::set_links(const std::vector<std::pair<long, long>>& ranges) {
  wxTextAttr link;
  link.SetFontUnderlined(true);
  impl_->links.insert(impl_->links.end(), ranges.begin(), ranges.end());
  // Last first: each style change looks ahead for the next change of style, which is then
  // the link just styled, where in document order it would walk to the end every time.
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
    control_->SetStyle(impl_->to_chars(it->first), impl_->to_chars(it->second), link);
  }
}

void ChatText::set_dark_links(bool) {}
void ChatText::enable_link_notifications() {}

void ChatText::on_link_click(std::function<void(long position)> clicked) {
  // GTK has no link effect: the view's link ranges decide, from where the button came up.
  control_->Bind(wxEVT_LEFT_UP, [this, clicked](wxMouseEvent& e) {
    e.Skip();
    long pos = -1;
    if (control_->HitTest(e.GetPosition(), &pos) == wxTE_HT_UNKNOWN || pos < 0) return;
    long u = impl_->to_units(pos);
    for (const auto& [start, end] : impl_->links) {
      if (u >= start && u < end) {
        clicked(start);
        return;
      }
    }
  });
}

}  // namespace vellora::ui
