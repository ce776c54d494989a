// The GTK stand-in of the transcript control. GTK counts positions in characters, the rest
// of the program in UTF-16 code units: the characters outside the Basic Multilingual Plane,
// which count two units, are noted as the text is loaded, and every position is mapped.
#include <wx/textctrl.h>

#include <algorithm>

#include "ui/chat_text.h"
#include "ui/wx_text.h"

namespace vellora::ui {

struct ChatText::Impl {
  // For each character outside the BMP: its position in characters and in UTF-16 units.
  std::vector<long> wide_chars;
  std::vector<long> wide_units;
  long chars = 0;
  long units = 0;
  std::vector<std::pair<long, long>> links;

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
  long to_units(long c) const {
    auto n = std::lower_bound(wide_chars.begin(), wide_chars.end(), c) - wide_chars.begin();
    return c + static_cast<long>(n);
  }
};

ChatText::ChatText(wxWindow* parent) : impl_(std::make_unique<Impl>()) {
  control_ = new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_NOHIDESEL, wxDefaultValidator, "Chat");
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
  // GTK moves the caret to the end of inserted text; it is put back where it was.
  control_->Replace(from, from, wx(text));
  if (append) control_->SetSelection(sel_from, sel_to);
}

// GTK's own freezing swaps the text view's buffer, which its caret handling does not
// survive; the stand-in draws as it goes.
void ChatText::freeze() {}
void ChatText::thaw() {}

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
  control_->ShowPosition(c);
}

void ChatText::show_position(long pos) { control_->ShowPosition(impl_->to_chars(pos)); }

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
