#include "ui/main_window/native_transcript.h"

#include "ui/wx_text.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>

#include "chat/markdown.h"
#include "chat/reply_speech.h"
#include "chat/rtf.h"
#include "chat/transcript.h"
#include "platform/process_names.h"
#include "store/focus_log.h"
#include "store/settings.h"
#include "text/text_units.h"
#include "ui/dark_mode.h"
#include "window_logic/dialogs/app_settings_apply.h"

namespace vellora::ui {

namespace {
const ViewPalette kLight = {{255, 255, 255}, {255, 255, 255}, {17, 17, 17}, {10, 125, 99},
                            {5, 80, 179},    {85, 85, 85},    {176, 0, 0}};
const ViewPalette kDark = {{21, 24, 29},    {15, 18, 22},    {230, 233, 238}, {79, 209, 181},
                           {142, 197, 255}, {159, 169, 183}, {255, 155, 155}};

// Narrator quiet and line on entry, from the readers running now and the two settings.
struct ReaderRules {
  bool narrator_quiet = false;
  bool line_on_entry = false;
};
ReaderRules reader_rules() {
  auto running = platform::processes_running({"narrator.exe", "jfw.exe"});
  bool narrator = running.count("narrator.exe") > 0;
  bool jaws = running.count("jfw.exe") > 0;
  ReaderRules rules;
  rules.narrator_quiet = narrator && read(NARRATOR_QUIET_CARET);
  rules.line_on_entry = (narrator || jaws) && read(ENTRY_LINE);
  return rules;
}

}  // namespace

const ViewPalette& view_palette(const std::string& theme) { return theme == "dark" ? kDark : kLight; }

NativeTranscript::NativeTranscript(wxWindow* parent, OnSend on_send, OnStop on_stop, const std::string& theme,
                                   OnCopyCode on_copy_code, OnCodeList on_code_list)
    : on_send_(std::move(on_send)), on_stop_(std::move(on_stop)),
      on_copy_code_(on_copy_code ? std::move(on_copy_code) : OnCopyCode([](const std::string&, bool) {})),
      on_code_list_(on_code_list ? std::move(on_code_list) : OnCodeList([](const std::vector<CodeEntry>&, bool) {})),
      theme_(theme == "dark" ? "dark" : "light"), ahead_(std::make_shared<chat::RenderedAhead>()),
      alive_(std::make_shared<bool>(true)) {
  build(parent);
  bind_events();
  paint();
}

NativeTranscript::~NativeTranscript() {
  bool panel_alive = *alive_;
  teardown();
  if (panel_alive && widget) {
    // The frame drops the view before its windows: no handler may reach this object again.
    widget->Unbind(wxEVT_CHAR_HOOK, &NativeTranscript::on_char_hook, this);
    if (drawing_on_idle_) widget->Unbind(wxEVT_IDLE, &NativeTranscript::on_idle, this);
  }
}

void NativeTranscript::teardown() {
  if (!*alive_) return;
  *alive_ = false;
  if (pump_) pump_->Stop();
  if (notifier_) notifier_->close();
}

void NativeTranscript::build(wxWindow* parent) {
  widget = new wxPanel(parent);
  chat_label_ = new wxStaticText(widget, wxID_ANY, "Chat:");
  chat_ = std::make_unique<ChatText>(widget);
  msg_label_ = new wxStaticText(widget, wxID_ANY, "Message:");
  msg_ = new wxTextCtrl(widget, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE,
                        wxDefaultValidator, "Message");
  send_ = new wxButton(widget, wxID_ANY, "Send", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "Send");
  stop_ = new wxButton(widget, wxID_ANY, STOP_IDLE, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "Stop");
  stop_->Disable();
  sink_ = make_sink(widget);

  notifier_ = std::make_unique<Notifier>(sink_, "Conversation");
  std::weak_ptr<bool> alive = alive_;
  sink_->Bind(wxEVT_DESTROY, [this, alive](wxWindowDestroyEvent& e) {
    // The sink goes with the frame: the notifier must close while its window still exists.
    if (auto a = alive.lock(); a && *a && e.GetWindow() == sink_) teardown();
    e.Skip();
  });

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(chat_label_, 0, wxLEFT | wxRIGHT | wxTOP, 6);
  column->Add(chat_->control(), 1, wxEXPAND | wxALL, 6);
  column->Add(msg_label_, 0, wxLEFT | wxRIGHT, 6);
  msg_->SetMinSize(wxSize(-1, msg_->GetCharHeight() * 4 + 8));
  column->Add(msg_, 0, wxEXPAND | wxALL, 6);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(send_, 0, wxRIGHT, 8);
  row->Add(stop_, 0);
  column->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
  column->Add(sink_, 0);
  widget->SetSizer(column);

  chat_->enable_link_notifications();
}

std::string NativeTranscript::control_name(wxWindow* w) const {
  if (!w) return {};
  if (w == chat_->control()) return "Chat";
  if (w == msg_) return "Message";
  if (w == send_) return "Send";
  if (w == stop_) return "Stop";
  return {};
}

void NativeTranscript::bind_events() {
  std::weak_ptr<bool> alive = alive_;
  auto live = [alive] {
    auto a = alive.lock();
    return a && *a;
  };

  widget->Bind(wxEVT_CHAR_HOOK, &NativeTranscript::on_char_hook, this);
  chat_->control()->Bind(wxEVT_KEY_DOWN, [this, live](wxKeyEvent& e) {
    if (live())
      on_chat_key(e);
    else
      e.Skip();
  });
  msg_->Bind(wxEVT_KEY_DOWN, [this, live](wxKeyEvent& e) {
    if (live())
      on_message_key(e);
    else
      e.Skip();
  });
  chat_->on_link_click([this, live](long position) {
    if (live()) on_link(position);
  });
  send_->Bind(wxEVT_BUTTON, [this, live](wxCommandEvent&) {
    if (live()) send_draft();
  });
  stop_->Bind(wxEVT_BUTTON, [this, live](wxCommandEvent&) {
    if (!live()) return;
    drop_reply_speech();
    if (on_stop_) on_stop_();
    // Stopping ends in the message box, with its draft, whatever had focus: a Stop button
    // left focused after the turn takes typed letters as the transcript's jump keys.
    focus_input();
  });
  stop_->Bind(wxEVT_KILL_FOCUS, [this, live](wxFocusEvent& e) {
    e.Skip();
    wxWindow* to = e.GetWindow();
    if (!live() || busy_ || !to || to == stop_ || to->GetParent() != widget) return;
    // Disabled only once the focus change is over: disabling the focused button would drop
    // focus onto the frame, where Tab reaches nothing.
    std::weak_ptr<bool> a = alive_;
    widget->CallAfter([this, a] {
      if (auto p = a.lock(); p && *p && !busy_) stop_->Disable();
    });
  });
  msg_->Bind(wxEVT_SET_FOCUS, [this, live](wxFocusEvent& e) {
    e.Skip();
    if (!live()) return;
    std::weak_ptr<bool> a = alive_;
    widget->CallAfter([this, a] {
      if (auto p = a.lock(); p && *p) msg_->SetInsertionPointEnd();
    });
  });
  for (wxWindow* control : {static_cast<wxWindow*>(chat_->control()), static_cast<wxWindow*>(msg_),
                            static_cast<wxWindow*>(send_), static_cast<wxWindow*>(stop_)}) {
    control->Bind(wxEVT_SET_FOCUS, [this, live, control](wxFocusEvent& e) {
      e.Skip();
      if (live()) report("chat", {{"what", "focusin"}, {"to", control_name(control)}});
    });
  }
  if (wxWindow* top = wxGetTopLevelParent(widget)) {
    top->Bind(wxEVT_ACTIVATE, [this, live](wxActivateEvent& e) {
      e.Skip();
      if (!live() || !e.GetActive()) return;
      wxWindow* wanted = wanted_;
      wanted_ = nullptr;
      std::weak_ptr<bool> a = alive_;
      widget->CallAfter([this, a, wanted] {
        auto p = a.lock();
        if (!p || !*p) return;
        if (wanted) {
          wanted->SetFocus();
          return;
        }
        settle_focus();
      });
    });
  }
}

void NativeTranscript::settle_focus() {
  if (!window_active()) return;
  wxWindow* focus = wxWindow::FindFocus();
  bool inside = false;
  for (wxWindow* w = focus; w; w = w->GetParent()) {
    if (w == widget) inside = true;
  }
  if (!focus || !inside || focus == widget) msg_->SetFocus();
}

void NativeTranscript::paint() {
  theme_live_controls({chat_->control(), msg_, send_, stop_});
  const ViewPalette& p = view_palette(theme_);
  widget->SetBackgroundColour(colour(p.bg));
  chat_label_->SetForegroundColour(colour(p.text));
  msg_label_->SetForegroundColour(colour(p.text));
  chat_->control()->SetBackgroundColour(colour(p.bg));
  chat_->set_dark_links(theme_ == "dark");
  msg_->SetBackgroundColour(colour(p.field));
  msg_->SetForegroundColour(colour(p.text));
  widget->Refresh();
}

std::string NativeTranscript::document(const std::vector<TextRun>& runs) const {
  const ViewPalette& p = view_palette(theme_);
  wxFont font = chat_->control()->GetFont();
  auto rgb = [](Rgb c) { return chat::rtf::Rgb{c.red, c.green, c.blue}; };
  chat::rtf::Colours tones = {
      {"text", rgb(p.text)}, {"claude", rgb(p.claude)}, {"you", rgb(p.you)},
      {"meta", rgb(p.meta)}, {"error", rgb(p.error)},
  };
  return chat::rtf::document(runs, font.GetFaceName().utf8_string(), font.GetFractionalPointSize(), tones);
}

// ---------------------------------------------------------------------------------------
// Drawing
//
// The model takes each message whole at once; the control is given what the model laid out
// a slice at a time (at most DRAW_SLICE bytes), each slice in an idle turn of its own. The
// toolkit serves its input, its own layout and its drawing between two slices, so a long
// reply never holds the keys, and what comes behind it waits its turn in order. A whole
// drawing (a resumed conversation, a theme, a filter, a rewrite) goes in the same way but out
// of view, so that the toolkit lays it out once it is all there, in its own time, while it is
// already whole in the control and can be read.

std::string NativeTranscript::append(const std::string& speaker, const std::string& text) {
  // A long reply comes rendered already (see `ahead`): taking it is all this pass does of it.
  if (chat::is_markdown_kind(chat::speaker_info(speaker).kind)) {
    if (auto ready = ahead_->take(text)) {
      std::string spoken = std::move(ready->spoken);
      if (auto runs = model_.add(speaker, std::move(*ready))) queue(std::move(*runs));
      return spoken;
    }
  }
  if (auto runs = model_.add(speaker, text))
    queue(std::deque<TextRun>(std::make_move_iterator(runs->begin()), std::make_move_iterator(runs->end())));
  return model_.messages().back().spoken();
}

void NativeTranscript::queue(std::deque<TextRun>&& runs) {
  const bool idle = undrawn_.empty();
  if (idle)
    undrawn_ = std::move(runs);
  else
    undrawn_.insert(undrawn_.end(), std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end()));
  if (idle) draw_slice(DRAW_SLICE);
}

void NativeTranscript::draw_slice(std::size_t limit) {
  std::vector<TextRun> slice;
  std::size_t bytes = 0;
  while (!undrawn_.empty() && bytes < limit) {
    TextRun& run = undrawn_.front();
    if (run.text.size() <= limit - bytes) {
      bytes += run.text.size();
      slice.push_back(std::move(run));
      undrawn_.pop_front();
      continue;
    }
    // A run too long for the slice is cut after a line's end, or else before a character.
    std::size_t cut = run.text.rfind('\n', limit - bytes - 1);
    cut = cut == std::string::npos ? limit - bytes : cut + 1;
    while (cut < run.text.size() && (static_cast<unsigned char>(run.text[cut]) & 0xC0) == 0x80) ++cut;
    slice.push_back({run.text.substr(0, cut), run.style});
    run.text.erase(0, cut);
    bytes += cut;
  }
  auto [from, to] = chat_->selection();
  const long start = chat_->length();
  chat_->freeze();
  chat_->set_selection(start, start);
  chat_->load(slice, document(slice), true);
  // The links the control now holds whole.
  const long drawn = chat_->length();
  const auto& links = model_.links();
  std::size_t whole = links_whole_;
  while (whole < links.size() && links[whole].end <= drawn) ++whole;
  links_whole_ = whole;
  const bool all_now = limit == std::numeric_limits<std::size_t>::max();
  give_links(whole, all_now ? std::nullopt : std::optional(link_budget_));
  chat_->set_selection(from, to);
  chat_->thaw();
  // A reader partway up the transcript is not dragged to the end.
  if (!focus_in_chat() && !model_.placed().empty())
    chat_->show_position(std::min<long>(model_.placed().back().start, drawn));
  after_pass();
}

void NativeTranscript::give_waiting_links(bool bounded) {
  auto [from, to] = chat_->selection();
  chat_->freeze();
  give_links(links_whole_, bounded ? std::optional(link_budget_) : std::nullopt);
  chat_->set_selection(from, to);
  chat_->thaw();
}

void NativeTranscript::after_pass() {
  if (!drawing()) {
    drawn_whole();
    return;
  }
  // The next pass waits for the window's idle time, once the toolkit has read its input and
  // laid out and drawn this slice: a posted call or a timer would come before that layout,
  // which then, done for many slices at once, holds the window itself.
  if (!drawing_on_idle_) {
    drawing_on_idle_ = true;
    widget->Bind(wxEVT_IDLE, &NativeTranscript::on_idle, this);
  }
}

void NativeTranscript::on_idle(wxIdleEvent& event) {
  event.Skip();
  if (!*alive_ || !drawing()) return;
  // The links of what is drawn come before the next slice.
  if (links_drawn_ < links_whole_) {
    give_waiting_links(true);
    after_pass();
  } else {
    draw_slice(DRAW_SLICE);
  }
  if (drawing()) event.RequestMore();
}

void NativeTranscript::draw_rest() {
  if (!drawing()) return;
  if (!undrawn_.empty()) {
    draw_slice(std::numeric_limits<std::size_t>::max());
    return;
  }
  give_waiting_links(false);
  after_pass();
}

void NativeTranscript::drawn_whole() {
  auto then = std::move(when_drawn_);
  when_drawn_.clear();
  for (auto& step : then) step();
}

void NativeTranscript::redraw(std::optional<std::size_t> message, std::function<void()> then) {
  redraw_at([this, message] { return message ? static_cast<long>(model_.start_of(*message)) : 0L; }, std::move(then));
}

void NativeTranscript::redraw_at(std::function<long()> caret, std::function<void()> then) {
  undrawn_.clear();
  links_drawn_ = 0;
  links_whole_ = 0;
  chat_->load({}, document({}), false);
  // Out of view until it is all there: the toolkit lays it out once, in its own time.
  chat_->hold();
  auto runs = model_.layout();
  undrawn_.assign(std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end()));
  when_drawn_.push_back([this, caret = std::move(caret), then = std::move(then)] {
    chat_->release(caret());
    if (then) then();
  });
  draw_slice(DRAW_SLICE);
}

bool NativeTranscript::rewrite(const std::string& speaker, const std::string& before, const std::string& after) {
  if (!model_.rewrite(speaker, before, after)) return false;
  const long caret = chat_->selection().first;
  redraw_at([this, caret] { return std::min<long>(caret, static_cast<long>(model_.length())); });
  return true;
}

void NativeTranscript::append_many(const std::vector<std::pair<std::string, std::string>>& messages,
                                   const std::string& done_text, std::function<void()> then) {
  model_.extend(messages);
  std::optional<std::size_t> last;
  if (!model_.messages().empty()) last = model_.messages().size() - 1;
  // Said, and `then` run, once the whole conversation is on screen with the caret on its last
  // message.
  redraw(last, [this, done_text, then = std::move(then)] {
    if (!done_text.empty()) announce(done_text);
    if (!then) return;
    std::weak_ptr<bool> a = alive_;
    widget->CallAfter([a, then] {
      if (auto p = a.lock(); p && *p) then();
    });
  });
}

void NativeTranscript::clear() {
  if (focus_in_chat()) focus_input();
  model_.clear();
  pieces_.clear();
  unsplit_.clear();
  undrawn_.clear();
  when_drawn_.clear();
  links_drawn_ = 0;
  links_whole_ = 0;
  chat_->load({}, document({}), false);
  if (chat_->held()) chat_->release(0);
}

void NativeTranscript::set_theme(const std::string& theme) {
  theme_ = theme == "dark" ? "dark" : "light";
  paint();
  redraw(caret_message());
}

void NativeTranscript::set_responses_only(bool on) {
  model_.responses_only = on;
  redraw(caret_message());
}

void NativeTranscript::set_show_thinking(bool on) {
  model_.show_thinking = on;
  redraw(caret_message());
}

void NativeTranscript::set_busy(bool busy) {
  busy_ = busy;
  wxString want = busy ? STOP_BUSY : STOP_IDLE;
  if (stop_->GetLabel() != want) {
    stop_->SetLabel(want);
    widget->Layout();
  }
  if (busy) {
    stop_->Enable();
  } else if (wxWindow::FindFocus() != stop_) {
    stop_->Disable();
  }
}

std::string NativeTranscript::draft() const { return msg_->GetValue().utf8_string(); }

void NativeTranscript::set_draft(const std::string& text) { msg_->ChangeValue(wx(text)); }

std::optional<std::size_t> NativeTranscript::caret_message() const {
  return model_.message_at(chat_->selection().first);
}

void NativeTranscript::request_code_list() {
  std::optional<std::size_t> here;
  if (focus_in_chat()) here = caret_message();
  auto [anchors, from_here] = chat::scoped(model_.code(), here);
  std::vector<CodeEntry> items;
  for (const auto& a : anchors) items.push_back({a.item.text, a.item.block});
  on_code_list_(items, from_here);
}

void NativeTranscript::send_draft() {
  wxString text = msg_->GetValue();
  if (text.Strip(wxString::both).IsEmpty()) return;
  msg_->ChangeValue(wxString());
  // A new prompt: the rest of the last reply is not read over it.
  drop_reply_speech();
  if (on_send_) on_send_(text.utf8_string());
}

// ---------------------------------------------------------------------------------------
// Focus and speech

bool NativeTranscript::window_shown() const {
  wxWindow* top = wxGetTopLevelParent(widget);
  return top && top->IsShown();
}

bool NativeTranscript::window_active() const {
  auto* top = wxDynamicCast(wxGetTopLevelParent(widget), wxTopLevelWindow);
  return top && top->IsShown() && top->IsActive();
}

bool NativeTranscript::focus_in_chat() const { return wxWindow::FindFocus() == chat_->control(); }

void NativeTranscript::focus_control(wxWindow* control) {
  if (!window_shown()) {
    // Focusing a hidden window's control would activate it where nobody can see.
    wanted_ = control;
    return;
  }
  control->SetFocus();
}

void NativeTranscript::set_focus_reporter(Reporter report) { report_ = std::move(report); }

void NativeTranscript::report(const std::string& source, nlohmann::json fields) {
  if (!report_) return;
  try {
    report_(source, fields);
  } catch (...) {
  }
}

void NativeTranscript::speak(const std::string& text, int processing, const std::string& activity) {
  if (report_)
    report("chat", {{"what", "live"}, {"region", activity}, {"text", std::string(chat::first_code_points(text, 300))}});
  if (text.empty() || !*alive_ || !window_active()) return;
  notifier_->say(text, processing, activity);
}

void NativeTranscript::announce(const std::string& text) { speak(text, ALL, "status"); }

void NativeTranscript::announce_reply(const std::string& text) {
  unsplit_.push_back({text, 0});
  if (!pump_ || !pump_->IsRunning()) pump_pieces();
}

void NativeTranscript::split_more() {
  // A long reply is cut into pieces a stretch at a time, each stretch ending at a paragraph's
  // end (or a line's), as its pieces are needed: a whole 2 MB reply at once would hold the window.
  while (pieces_.empty() && !unsplit_.empty()) {
    auto& [text, from] = unsplit_.front();
    std::size_t to = text.size();
    if (to - from > SPLIT_STRETCH) {
      auto end = text.rfind("\n\n", from + SPLIT_STRETCH);
      if (end == std::string::npos || end <= from) end = text.rfind('\n', from + SPLIT_STRETCH);
      if (end != std::string::npos && end > from) to = end + 1;
    }
    for (auto& piece : chat::chunks(std::string_view(text).substr(from, to - from)))
      pieces_.push_back(std::move(piece));
    from = to;
    if (from >= text.size()) unsplit_.pop_front();
  }
}

void NativeTranscript::drop_reply_speech() {
  pieces_.clear();
  unsplit_.clear();
  if (pump_) pump_->Stop();
}

void NativeTranscript::set_reply_gate(std::function<bool()> speaking) { speaking_ = std::move(speaking); }

void NativeTranscript::pump_pieces() {
  if (!*alive_) return;
  // Speaking turned off meanwhile: what was still waiting is never said.
  if (speaking_ && !speaking_()) {
    pieces_.clear();
    unsplit_.clear();
  }
  split_more();
  if (pieces_.empty()) return;
  std::string piece = std::move(pieces_.front());
  pieces_.erase(pieces_.begin());
  // A piece taken while the window is inactive is dropped, not kept for later.
  speak(piece, ALL, "reply");
  if (!pump_) {
    pump_ = std::make_unique<wxTimer>();
    pump_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { pump_pieces(); });
  }
  pump_->StartOnce(chat::CHUNK_GAP_MS);
}

void NativeTranscript::focus_input() {
  report("app", {{"what", "focus_input"}});
  if (!window_shown()) {
    wanted_ = msg_;
    return;
  }
  msg_->SetFocus();
  msg_->SetInsertionPointEnd();
}

void NativeTranscript::move_caret(long position, std::optional<std::string> line, std::optional<bool> entering) {
  // The caret goes where the model says: what is still to be drawn is drawn first.
  draw_rest();
  bool enter = entering.value_or(!focus_in_chat());
  std::string said = line ? *line : std::string();
  if (!line) {
    if (auto m = model_.message_at(position)) said = model_.messages()[*m].display;
  }
  ReaderRules rules = reader_rules();
  // The caret moves before focus does: Narrator drops a caret move made while it handles
  // the focus event.
  chat_->set_caret(position);
  if (enter) {
    if (!window_shown()) {
      wanted_ = chat_->control();
      return;
    }
    chat_->control()->SetFocus();
    if (rules.line_on_entry) {
      std::weak_ptr<bool> a = alive_;
      widget->CallAfter([this, a, said] {
        if (auto p = a.lock(); p && *p) speak(said, MOST_RECENT, "navigation");
      });
    }
    return;
  }
  if (!rules.narrator_quiet) speak(said, MOST_RECENT, "navigation");
}

void NativeTranscript::focus_response() {
  report("app", {{"what", "focus_response"}});
  auto pos = model_.response_start();
  if (!pos) {
    focus_control(chat_->control());
    return;
  }
  move_caret(*pos, std::nullopt, std::nullopt);
}

void NativeTranscript::focus_last() {
  report("app", {{"what", "focus_last"}});
  if (model_.placed().empty()) {
    focus_control(chat_->control());
    return;
  }
  move_caret(model_.placed().back().start, std::nullopt, std::nullopt);
}

}  // namespace vellora::ui
