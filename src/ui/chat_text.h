// The transcript's read-only rich edit, seen through positions in UTF-16 code units on both
// builds: the Windows rich edit counts in them natively; the GTK stand-in counts characters
// and maps them. Windows loads each document as RTF; the GTK stand-in shows the runs' text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chat/markdown.h"

class wxTextCtrl;
class wxWindow;

namespace vellora::ui {

// One styled run of a document: its text and its style tag ("plain", "bold", "line:claude"...).
using TextRun = chat::Run;

class ChatText {
 public:
  // Creates the multi-line, read-only rich edit, named "Chat", on `parent`.
  explicit ChatText(wxWindow* parent);
  ~ChatText();
  ChatText(const ChatText&) = delete;
  ChatText& operator=(const ChatText&) = delete;

  wxTextCtrl* control() const { return control_; }

  // Loads `runs` as the whole document (`append` false) or at the end (`append` true). `rtf`
  // is the same document as RTF, which the Windows build loads. Appending leaves the
  // selection where it was; a whole load leaves the caret at the end.
  void load(const std::vector<TextRun>& runs, const std::string& rtf, bool append);

  // Stops and restarts the control's drawing around a load, so it paints once.
  void freeze();
  void thaw();
  // Takes the document out of view while a whole one goes in, a load at a time, so that
  // nothing of it is laid out or drawn before it is all there (loads, links and the selection
  // go on as usual meanwhile); `release` shows it again, with an empty selection at `caret`.
  // GTK then lays the text out in the background, below input: the caret is scrolled into
  // view once that is done (a scroll before it would lay out every line at once), and so is
  // any position that `set_caret` or `show_position` asks for meanwhile.
  void hold();
  void release(long caret);
  // Whether a document taken out of view by `hold` is not yet released.
  bool held() const;
  // Whether the toolkit is still laying out a released document.
  bool laying_out() const;

  // The whole text's length.
  long length() const;
  // The control's whole text as it holds it, each paragraph ending in LF.
  std::string text() const;
  // The selection (from, to); equal when nothing is selected.
  std::pair<long, long> selection() const;
  void set_selection(long from, long to);
  // An empty selection at `pos`, scrolled into view.
  void set_caret(long pos);
  void show_position(long pos);
  // The line of text holding `pos`, as the control lays it out.
  std::string line_at(long pos) const;
  // Gives each range (start, end) the link effect. The cost stays linear in the count of
  // ranges, however many the document holds already.
  void set_links(const std::vector<std::pair<long, long>>& ranges);
  // Whether the links given from now on take the dark theme's look: on Windows LINK_TEXT on
  // LINK_BACK (ui/paint_rules.h), since the rich edit may draw a link in a blue of its own that
  // no dark ground shows readably. GTK draws a link in its text's colour, underlined, so there
  // the theme changes nothing.
  void set_dark_links(bool dark);
  // Adds link notifications to the control's event mask.
  void enable_link_notifications();
  // `clicked(position)` runs when the left mouse button is released on a link.
  void on_link_click(std::function<void(long position)> clicked);

  struct Impl;

 private:
  wxTextCtrl* control_ = nullptr;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vellora::ui
