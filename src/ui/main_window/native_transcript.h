// The conversation area of a main window: the read-only transcript, the message box, Send
// and Stop, and the sink that hosts the view's screen-reader notifications. A plain object
// owning a panel (`widget`); the frame places the panel and calls the view's operations.
// Also the view's keys, caret, focus, speech, links, copying and find. GUI thread only.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "chat/render_ahead.h"
#include "chat/transcript.h"
#include "ui/chat_text.h"
#include "ui/main_window/window_chrome.h"
#include "ui/notifier.h"

class wxButton;
class wxIdleEvent;
class wxKeyEvent;
class wxPanel;
class wxStaticText;
class wxTextCtrl;
class wxTimer;
class wxWindow;

namespace vellora::ui {

inline constexpr const char* STOP_IDLE = "Stop";
inline constexpr const char* STOP_BUSY = "Claude is working. Press Enter to stop.";
// The most of a message put into the control in one event: a longer one is drawn in slices.
inline constexpr std::size_t DRAW_SLICE = 32 * 1024;
// How long one pass may spend giving links their effect, and how many it gives between two
// looks at the clock: on a long text the rich edit selects each link to give it, which costs
// milliseconds apiece, so a slice's links may take several idle turns.
inline constexpr std::chrono::milliseconds LINK_BUDGET{25};
inline constexpr std::size_t LINK_BATCH = 4;
// How much of a reply is cut into pieces for speech at a time.
inline constexpr std::size_t SPLIT_STRETCH = 64 * 1024;

// The seven colours of a theme.
struct ViewPalette {
  Rgb bg, field, text, claude, you, meta, error;
};
// The palette of "dark", or of "light" for any other name.
const ViewPalette& view_palette(const std::string& theme);

// One code item handed to the copy-code command.
struct CodeEntry {
  std::string text;
  bool block = false;
  bool operator==(const CodeEntry&) const = default;
};

class NativeTranscript {
 public:
  using OnSend = std::function<void(const std::string& text)>;
  using OnStop = std::function<void()>;
  using OnCopyCode = std::function<void(const std::string& text, bool block)>;
  using OnCodeList = std::function<void(const std::vector<CodeEntry>& items, bool here)>;
  using Reporter = std::function<void(const std::string& source, const nlohmann::json& fields)>;

  NativeTranscript(wxWindow* parent, OnSend on_send, OnStop on_stop, const std::string& theme = "light",
                   OnCopyCode on_copy_code = {}, OnCodeList on_code_list = {});
  ~NativeTranscript();
  NativeTranscript(const NativeTranscript&) = delete;
  NativeTranscript& operator=(const NativeTranscript&) = delete;

  // The panel holding every control of the view.
  wxPanel* widget = nullptr;

  // Adds one message and returns its body as spoken (the body as shown); a message the
  // filter hides is still kept and its spoken body returned.
  std::string append(const std::string& speaker, const std::string& text);
  // Where the thread that receives Claude's replies leaves the long ones rendered (`put`),
  // before it posts them: `append` takes them from there instead of rendering them.
  const std::shared_ptr<chat::RenderedAhead>& ahead() const { return ahead_; }
  // Adds a resumed conversation and draws it; once the whole is in the control, with the
  // caret at the last message, says `done_text` when not empty and posts `then` to run after
  // one turn of the event loop. (The toolkit may still be laying it out on screen then: see
  // ChatText::release.)
  void append_many(const std::vector<std::pair<std::string, std::string>>& messages, const std::string& done_text,
                   std::function<void()> then = {});
  // Gives the latest message under `speaker` whose text is `before` the text `after`, and
  // redraws with the caret where it was; nothing is spoken. False when there is none.
  bool rewrite(const std::string& speaker, const std::string& before, const std::string& after);
  // Forgets every message and drops reply pieces not yet spoken.
  void clear();

  void set_theme(const std::string& theme);
  void set_responses_only(bool on);
  void set_show_thinking(bool on);
  // The Stop button's state for a running or finished turn.
  void set_busy(bool busy);

  std::string draft() const;
  // Replaces the message box's text without a text-change event.
  void set_draft(const std::string& text);

  // Hands the code items of the caret's message (focus in the transcript) or of the latest
  // message with any code to `on_code_list`.
  void request_code_list();
  // Sends focus, key and speech records to `report`, or stops when given nothing.
  void set_focus_reporter(Reporter report);

  // Says one sentence now (status).
  void announce(const std::string& text);
  // Says a reply in whole paragraphs, behind any pieces of earlier replies still waiting.
  void announce_reply(const std::string& text);
  // Drops the reply pieces not yet said (Stop and a new prompt do it too).
  void drop_reply_speech();
  // Asked before each piece is said: when it answers false the waiting pieces are dropped.
  void set_reply_gate(std::function<bool()> speaking);
  // Focuses the message box with its caret at the end (at the next activation when hidden).
  void focus_input();
  // Moves the caret to the start of the reply to read and focuses the transcript.
  void focus_response();
  // Moves the caret to the start of the most recent message and focuses the transcript.
  void focus_last();
  // Lists the links of a message and opens the one chosen.
  void choose_link();
  // Asks what to find and moves to its next match.
  void find();
  // The next (1) or previous (-1) match of the last search.
  void find_again(int direction);

  // The controls, for the frame and for tests.
  ChatText& chat() { return *chat_; }
  wxTextCtrl* message_box() const { return msg_; }
  wxButton* send_button() const { return send_; }
  wxButton* stop_button() const { return stop_; }
  wxWindow* sink() const { return sink_; }
  const chat::Transcript& model() const { return model_; }
  const std::string& theme() const { return theme_; }
  // The pieces of replies still to be said, and the stretches of long replies not yet cut.
  std::size_t pieces_waiting() const { return pieces_.size() + unsplit_.size(); }
  // Whether part of what the model holds still waits to be drawn.
  bool drawing() const { return !undrawn_.empty() || links_drawn_ < links_whole_; }
  // How long one pass may spend on links (LINK_BUDGET unless a test makes them slow to give).
  void set_link_budget(std::chrono::milliseconds budget) { link_budget_ = budget; }

 private:
  struct Stop {
    long position;
    std::string line;
  };

  void build(wxWindow* parent);
  void bind_events();
  void paint();
  // Draws the whole model again, in slices out of view, and then shows it with the caret at
  // the start of `message` (the top without one) and runs `then`.
  void redraw(std::optional<std::size_t> message, std::function<void()> then = {});
  void redraw_at(std::function<long()> caret, std::function<void()> then = {});
  // Gives the control the link effect of the links from links_drawn_ up to `upto`, for at
  // most `budget` when one is given.
  void give_links(std::size_t upto, std::optional<std::chrono::milliseconds> budget = std::nullopt);
  // Gives the links the control holds whole and that still lack their effect, keeping the
  // selection; within LINK_BUDGET when `bounded`.
  void give_waiting_links(bool bounded);
  // What follows a pass of the drawing: the next pass on idle time, or what waited for the
  // whole of it.
  void after_pass();
  // Draws the next slice of what waits (about `limit` bytes, cut at a line's end where it
  // can be), with the links it completes, and sets the timer for the rest.
  void draw_slice(std::size_t limit);
  // Puts an appended message's runs behind what waits to be drawn, and starts drawing.
  void queue(std::deque<TextRun>&& runs);
  // Draws whatever still waits, at once: for what needs the control to hold the model whole.
  void draw_rest();
  // Runs what waited for the drawing to end.
  void drawn_whole();
  void on_idle(wxIdleEvent& event);
  std::string document(const std::vector<TextRun>& runs) const;

  void on_char_hook(wxKeyEvent& event);
  void on_chat_key(wxKeyEvent& event);
  void on_message_key(wxKeyEvent& event);
  void on_link(long position);
  void jump(int key, int direction);
  void move_caret(long position, std::optional<std::string> line, std::optional<bool> entering);
  void open_link(const std::string& address);
  void copy_at_caret();
  void enter_at_caret();
  void send_draft();
  void pump_pieces();
  void split_more();
  void settle_focus();
  void focus_control(wxWindow* control);
  void search(const std::string& needle, int direction, bool entering_after_dialog);

  void speak(const std::string& text, int processing, const std::string& activity);
  void report(const std::string& source, nlohmann::json fields);
  bool window_active() const;
  bool window_shown() const;
  bool focus_in_chat() const;
  std::optional<std::size_t> caret_message() const;
  std::string control_name(wxWindow* window) const;
  void teardown();

  OnSend on_send_;
  OnStop on_stop_;
  OnCopyCode on_copy_code_;
  OnCodeList on_code_list_;
  Reporter report_;
  std::string theme_;
  chat::Transcript model_;
  std::shared_ptr<chat::RenderedAhead> ahead_;
  bool busy_ = false;
  std::deque<std::string> pieces_;
  // Replies, or what is left of them (the text and where the rest starts), not yet cut into
  // pieces.
  std::deque<std::pair<std::string, std::size_t>> unsplit_;
  // The runs added to the transcript and not yet drawn, and how many of its links the
  // control has.
  std::deque<TextRun> undrawn_;
  std::size_t links_drawn_ = 0;
  std::size_t links_whole_ = 0;  // the links the control holds whole, with the effect or not
  std::chrono::milliseconds link_budget_ = LINK_BUDGET;
  std::vector<std::function<void()>> when_drawn_;
  std::function<bool()> speaking_;
  std::unique_ptr<wxTimer> pump_;
  bool drawing_on_idle_ = false;
  wxWindow* wanted_ = nullptr;
  std::string needle_;

  wxStaticText* chat_label_ = nullptr;
  std::unique_ptr<ChatText> chat_;
  wxStaticText* msg_label_ = nullptr;
  wxTextCtrl* msg_ = nullptr;
  wxButton* send_ = nullptr;
  wxButton* stop_ = nullptr;
  wxWindow* sink_ = nullptr;
  std::unique_ptr<Notifier> notifier_;
  // Shared with every posted call, which does nothing once the view or its panel is gone.
  std::shared_ptr<bool> alive_;
};

}  // namespace vellora::ui
