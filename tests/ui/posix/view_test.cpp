// The conversation view in a real frame under Xvfb: drawing, keys, caret, speech, links,
// copying and find.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <wx/choicdlg.h>
#include <wx/listbox.h>

#include "platform/process_names.h"
#include "store/settings.h"
#include "ui/dialogs/find_dialog.h"
#include "ui/modal_answer.h"
#include "ui/view_fixture.h"

using namespace vellora;
using vellora::test::ModalAnswer;
using vellora::test::pass_by_pass_until;
using vellora::test::pump;
using vellora::test::pump_until;
using Strings = std::vector<std::string>;

namespace {
class View : public vellora::test::ViewTest {};

// A copy of a harmless program running under a screen reader's image name.
class FakeReader {
 public:
  explicit FakeReader(const std::string& name) {
    dir_ = std::filesystem::temp_directory_path() / ("vellora-reader-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    auto image = dir_ / name;
    std::filesystem::copy_file("/bin/sleep", image, std::filesystem::copy_options::overwrite_existing);
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // it ends with the test, should the test end first
      execl(image.c_str(), name.c_str(), "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    pump_until([&] { return !platform::processes_running({name}).empty(); });
  }
  ~FakeReader() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
};
}  // namespace

TEST_F(View, ControlsNamesAndTabOrder) {
  EXPECT_EQ(chat_control()->GetName(), "Chat");
  EXPECT_EQ(view->message_box()->GetName(), "Message");
  EXPECT_EQ(view->send_button()->GetLabel(), "Send");
  EXPECT_EQ(view->stop_button()->GetLabel(), "Stop");
  EXPECT_FALSE(view->stop_button()->IsEnabled());
  EXPECT_EQ(view->sink()->GetSize(), wxSize(1, 1));
  // Creation order is the Tab order: transcript, message box, Send, Stop.
  std::vector<wxWindow*> stops;
  for (wxWindow* child : view->widget->GetChildren()) {
    if (child->AcceptsFocusFromKeyboard()) stops.push_back(child);
  }
  ASSERT_EQ(stops.size(), 4u);
  EXPECT_EQ(stops[0], chat_control());
  EXPECT_EQ(stops[1], view->message_box());
  EXPECT_EQ(stops[2], view->send_button());
  EXPECT_EQ(stops[3], view->stop_button());
}

TEST_F(View, AppendKeepsTheCaretAndSelectionAndReturnsTheSpokenBody) {
  EXPECT_EQ(view->append("You", "hi"), "hi");
  EXPECT_EQ(view->append("Claude", "**Hello** there"), "Hello there");
  EXPECT_EQ(view->chat().text(), "You\nhi\n\nClaude\nHello there");
  focus(chat_control());
  view->chat().set_selection(5, 9);
  view->append("Claude", "More");
  EXPECT_EQ(view->chat().selection(), (std::pair<long, long>(5, 9)));
  EXPECT_EQ(view->chat().text(), "You\nhi\n\nClaude\nHello there\n\nClaude\nMore");
}

namespace {

// Markdown of about `bytes` bytes in numbered lines, with characters of two and four bytes,
// a link in every third line.
std::string long_text(std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    text += "Line " + std::to_string(i) + " with **some** words \xC3\xA9\xF0\x9F\x98\x80";
    if (i % 3 == 0) text += " and https://example.com/page/" + std::to_string(i);
    text += "\n";
  }
  return text;
}

std::string layout_text(chat::Transcript model) {
  std::string text;
  for (const auto& run : model.layout()) text += run.text;
  return text;
}

}  // namespace

// A long message goes into the control a slice at a time, each on an idle turn of its own,
// and a message behind it keeps its place: once drawn, the control holds what a drawing in
// one go would, each link with its effect.
TEST_F(View, ALongMessageIsDrawnASliceAtATimeAndEndsAsIfDrawnAtOnce) {
  const std::string reply = long_text(20 * ui::DRAW_SLICE);
  focus(view->message_box());
  view->append("Claude", reply);
  view->append("System", "After it.");
  EXPECT_TRUE(view->drawing());
  EXPECT_LT(view->chat().length(), static_cast<long>(view->model().length()) / 10) << "one slice at once";
  ASSERT_TRUE(pump_until([&] { return !view->drawing(); }, 60));

  const std::string drawn = view->chat().text();
  EXPECT_EQ(drawn, layout_text(view->model()));
  EXPECT_EQ(drawn.substr(drawn.size() - std::string("System\nAfter it.").size()), "System\nAfter it.");
  // Each link underlined, found by its address in the text: the control counts characters
  // where the model counts UTF-16 units.
  const wxString all = wxString::FromUTF8(drawn);
  std::size_t links = 0;
  for (int from = all.Find("https://"); from != wxNOT_FOUND;) {
    wxTextAttr style;
    view->chat().control()->GetStyle(from + 1, style);
    ASSERT_TRUE(style.GetFontUnderlined()) << "no link effect on link " << links;
    ++links;
    const int next = all.Mid(from + 1).Find("https://");
    from = next == wxNOT_FOUND ? wxNOT_FOUND : from + 1 + next;
  }
  EXPECT_EQ(links, view->model().links().size());
  EXPECT_GT(links, 1000u);
}

// Links that are slow to give (the rich edit selects each one) are given a few in each idle
// turn: a slice's text first, its links over the turns after it, the next slice only once they
// are all there, and the end as if drawn at once. What needs the control whole gives the rest.
TEST_F(View, LinksSlowToGiveComeAFewInEachTurnBeforeTheNextSlice) {
  view->set_link_budget(std::chrono::milliseconds(0));
  const auto underlined = [&] {
    const wxString all = wxString::FromUTF8(view->chat().text());
    std::size_t count = 0;
    for (int from = all.Find("https://"); from != wxNOT_FOUND;) {
      wxTextAttr style;
      view->chat().control()->GetStyle(from + 1, style);
      if (style.GetFontUnderlined()) ++count;
      const int next = all.Mid(from + 1).Find("https://");
      from = next == wxNOT_FOUND ? wxNOT_FOUND : from + 1 + next;
    }
    return count;
  };
  view->append("Claude", long_text(3 * ui::DRAW_SLICE));
  const long first_slice = view->chat().length();
  EXPECT_EQ(underlined(), ui::LINK_BATCH) << "one batch of links in the pass that brought the text";
  std::size_t in_first = 0;
  for (const auto& link : view->model().links()) in_first += link.end <= first_slice ? 1 : 0;
  ASSERT_GT(in_first, 4 * ui::LINK_BATCH);
  std::size_t given = underlined(), before_next = 0;
  int turns = 0;
  ASSERT_TRUE(pass_by_pass_until(
      [&] {
        const std::size_t now = underlined();
        if (now > given) {
          ++turns;
          EXPECT_LE(now - given, ui::LINK_BATCH) << "more links in one turn than a batch";
          before_next = given;
          given = now;
        }
        return view->chat().length() > first_slice;
      },
      60));
  EXPECT_GT(turns, 3) << "the first slice's links took several turns";
  EXPECT_EQ(before_next, in_first) << "the next slice came before the links of the one before";

  view->append("System", "After it.");
  focus(chat_control());
  view->focus_last();  // needs the control whole: the rest is drawn and every link given
  EXPECT_FALSE(view->drawing());
  EXPECT_EQ(view->chat().text(), layout_text(view->model()));
  EXPECT_EQ(underlined(), view->model().links().size());
}

// What needs the control whole draws the rest at once: the caret goes where the model says.
// A resumed conversation is said to be loaded, and its follow-up run, only once it is all in
// the control; a new conversation meanwhile drops both and the rest of the drawing.
TEST_F(View, CaretMovesWaitForNoSliceAndAResumeIsAnnouncedWhenItIsAllInTheControl) {
  view->append("You", "first");
  view->append("Claude", long_text(10 * ui::DRAW_SLICE));
  ASSERT_TRUE(view->drawing());
  view->focus_last();
  EXPECT_FALSE(view->drawing());
  EXPECT_EQ(caret(), view->model().start_of(1));
  EXPECT_EQ(view->chat().text(), layout_text(view->model()));
  said();

  view->clear();
  bool then_ran = false;
  view->append_many({{"You", "a"}, {"Claude", long_text(10 * ui::DRAW_SLICE)}, {"You", "c"}}, "Conversation resumed.",
                    [&] { then_ran = true; });
  EXPECT_TRUE(view->drawing());
  EXPECT_EQ(said(), Strings{}) << "said before it is on screen";
  ASSERT_TRUE(pump_until([&] { return then_ran; }, 60));
  EXPECT_EQ(said(), Strings{"status|Conversation resumed."});
  EXPECT_EQ(view->chat().text(), layout_text(view->model()));
  EXPECT_EQ(caret(), view->model().start_of(2));

  view->clear();
  then_ran = false;
  view->append_many({{"Claude", long_text(10 * ui::DRAW_SLICE)}}, "Conversation resumed.", [&] { then_ran = true; });
  view->clear();
  view->append("You", "a new one");
  pump();
  EXPECT_FALSE(view->drawing());
  EXPECT_FALSE(then_ran);
  EXPECT_EQ(said(), Strings{});
  EXPECT_EQ(view->chat().text(), "You\na new one");
}

TEST_F(View, HiddenMessagesAreKeptAndComeBackInOrder) {
  view->set_responses_only(true);
  view->append("You", "run it");
  EXPECT_EQ(view->append("Claude (tool)", "Bash: ls"), "Bash: ls") << "a hidden message still answers its body";
  view->append("Claude", "done");
  EXPECT_EQ(view->chat().text(), "You\nrun it\n\nClaude\ndone");
  view->set_responses_only(false);
  EXPECT_EQ(view->chat().text(), "You\nrun it\n\nClaude, tool request\nBash: ls\n\nClaude\ndone");
}

TEST_F(View, RedrawPutsTheCaretAtTheStartOfItsMessage) {
  view->append("You", "first");               // 0..9
  view->append("Claude (tool)", "Bash: ls");  // 11..
  view->append("Claude", "answer");
  long tool_start = view->model().start_of(1);
  long claude_start = view->model().start_of(2);

  view->chat().set_caret(tool_start + 5);
  view->set_theme("dark");
  EXPECT_EQ(caret(), tool_start) << "same message, at its start";

  view->chat().set_caret(tool_start + 3);
  view->set_responses_only(true);  // the tool request is hidden now: the next one shown
  EXPECT_EQ(caret(), view->model().start_of(2));
  EXPECT_LT(view->model().start_of(2), claude_start);
  view->set_responses_only(false);

  view->clear();
  view->set_theme("light");
  EXPECT_EQ(caret(), 0);
  EXPECT_EQ(view->chat().text(), "");
}

TEST_F(View, ThemeNamesOtherThanDarkAreLight) {
  view->set_theme("solarized");
  EXPECT_EQ(view->theme(), "light");
  view->set_theme("dark");
  EXPECT_EQ(view->widget->GetBackgroundColour(), wxColour(21, 24, 29));
  EXPECT_EQ(view->message_box()->GetBackgroundColour(), wxColour(15, 18, 22));
}

TEST_F(View, EmojiBeforeALinkKeepsPositionsInUtf16) {
  view->append("Claude", "\xF0\x9F\x98\x80 see [the site](https://example.com/a) now");
  // "Claude\n" is 7 units; the emoji counts two, then " see ".
  ASSERT_EQ(view->model().links().size(), 1u);
  long start = view->model().links()[0].start;
  EXPECT_EQ(start, 7 + 2 + 5);
  view->chat().set_selection(start, start + 8);
  EXPECT_EQ(view->chat().selection(), (std::pair<long, long>(start, start + 8)));
  EXPECT_EQ(view->chat().line_at(start), "\xF0\x9F\x98\x80 see the site now");
  // Enter on the link opens it.
  focus(chat_control());
  view->chat().set_caret(start + 2);
  said();
  key(chat_control(), WXK_RETURN);
  EXPECT_EQ(platform::opened_addresses(), Strings{"https://example.com/a"});
  EXPECT_EQ(said(), Strings{"status|Opening the link in your browser."});
}

TEST_F(View, LinkSchemesAndFailedOpening) {
  // The renderer links only web and mail addresses; "file:" stays text.
  view->append("Claude", "[a](https://example.com/a) [b](file:///etc/passwd) [c](mailto:x@example.com)");
  const auto& links = view->model().links();
  ASSERT_EQ(links.size(), 2u);
  focus(chat_control());
  said();
  view->chat().set_caret(links[0].start);
  key(chat_control(), WXK_RETURN);
  view->chat().set_caret(links[1].start);
  platform::set_open_result(false);
  key(chat_control(), WXK_RETURN);
  EXPECT_EQ(platform::opened_addresses(), (Strings{"https://example.com/a", "mailto:x@example.com"}));
  EXPECT_EQ(said(), (Strings{"status|Opening the link in your browser.", "status|Could not open that link."}));
  // Enter on the text of the address that is no link: nothing to open or copy.
  view->chat().set_caret(links[0].end + 3);
  key(chat_control(), WXK_RETURN);
  EXPECT_EQ(said(), Strings{"navigation|Nothing to open or copy here"});
  EXPECT_EQ(platform::opened_addresses().size(), 2u);
}

TEST_F(View, EnterAndCtrlCPreferLinkAndCodeInTurn) {
  // The inline code ends exactly where the link begins.
  view->append("Claude", "`ls`[docs](https://example.com/ls)");
  ASSERT_EQ(view->model().code().size(), 1u);
  long at = view->model().links()[0].start;
  ASSERT_EQ(view->model().code()[0].end, at);
  focus(chat_control());
  view->chat().set_caret(at);
  key(chat_control(), WXK_RETURN);
  EXPECT_EQ(platform::opened_addresses(), Strings{"https://example.com/ls"});
  key(chat_control(), 'C', wxMOD_CONTROL);
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0], (std::pair<std::string, bool>("ls", false)));
}

TEST_F(View, NothingToOpenOrCopyAndSelectionCopies) {
  view->append("Claude", "plain words only");
  focus(chat_control());
  view->chat().set_caret(10);
  said();
  key(chat_control(), WXK_RETURN);
  key(chat_control(), 'C', wxMOD_CONTROL);
  auto notices = vellora::ui::recorded_notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].text, "Nothing to open or copy here");
  EXPECT_EQ(notices[0].processing, vellora::ui::MOST_RECENT);
  EXPECT_EQ(notices[0].activity, "navigation");
  EXPECT_EQ(notices[1].text, "Nothing selected, and no code or link here");
  EXPECT_EQ(notices[1].activity, "copy");
  said();
  view->chat().set_selection(7, 12);
  key(chat_control(), 'C', wxMOD_CONTROL);
  EXPECT_TRUE(said().empty()) << "a selection copies as usual, silently";
  EXPECT_TRUE(copied.empty());
}

TEST_F(View, LetterKeysJumpBetweenStops) {
  view->append("You", "question");
  view->append("Claude", "- one\n- two\n\ntext\n\n- three");
  view->append("Claude (tool)", "Bash: ls");
  // H in the message box types: the hook lets it through.
  focus(view->message_box());
  said();
  key(view->message_box(), 'H');
  EXPECT_TRUE(said().empty());
  EXPECT_EQ(wxWindow::FindFocus(), view->message_box());

  // Shift+H from Send goes to the last message and focuses the transcript.
  focus(view->send_button());
  key(view->send_button(), 'H', wxMOD_SHIFT);
  EXPECT_EQ(caret(), view->model().start_of(2));
  EXPECT_EQ(wxWindow::FindFocus(), chat_control());
  said();
  // Inside the transcript a jump says the speaker line; none further says so.
  key(chat_control(), 'H');
  EXPECT_EQ(said(), Strings{"navigation|No more messages"});
  key(chat_control(), 'H', wxMOD_SHIFT);
  EXPECT_EQ(caret(), view->model().start_of(1));
  EXPECT_EQ(said(), Strings{"navigation|Claude"});
  key(chat_control(), 'I');
  EXPECT_EQ(said(), Strings{"navigation|\xE2\x80\xA2 one"});
  key(chat_control(), 'L');
  EXPECT_EQ(said(), Strings{"navigation|\xE2\x80\xA2 three"});
  key(chat_control(), 'L');
  EXPECT_EQ(said(), Strings{"navigation|No more lists"});
  key(chat_control(), '4', wxMOD_SHIFT);
  EXPECT_EQ(said(), Strings{"navigation|No more thinking, tool or system messages"});
  key(chat_control(), '4');
  EXPECT_EQ(said(), Strings{"navigation|Claude, tool request"});

  // With responses-only on, tool messages are no stops for 4.
  view->set_responses_only(true);
  view->chat().set_caret(0);
  key(chat_control(), '4');
  EXPECT_EQ(said(), Strings{"navigation|No more thinking, tool or system messages"});
}

TEST_F(View, NoReplyYetFromAnyControl) {
  view->append("You", "hello");
  for (wxWindow* w : {chat_control(), static_cast<wxWindow*>(view->send_button())}) {
    focus(w);
    said();
    key(w, '2');
    EXPECT_EQ(said(), Strings{"navigation|No more replies from Claude"});
  }
  view->set_busy(true);
  focus(view->stop_button());
  said();
  key(view->stop_button(), '2');
  EXPECT_EQ(said(), Strings{"navigation|No more replies from Claude"});
}

TEST_F(View, ReaderRulesFollowRunningReadersAndSettings) {
  view->append("You", "one");
  view->append("Claude", "two");
  focus(chat_control());
  view->chat().set_caret(0);
  {
    FakeReader narrator("narrator.exe");
    said();
    key(chat_control(), 'H');
    EXPECT_TRUE(said().empty()) << "Narrator reads caret moves itself";
    save_setting("narrator_quiet_caret", false);
    key(chat_control(), 'H', wxMOD_SHIFT);
    EXPECT_EQ(said(), Strings{"navigation|You"});
    // Entering from Send with Narrator: the line is said after the focus change.
    focus(view->send_button());
    said();
    key(view->send_button(), 'H', wxMOD_SHIFT);
    pump_until([&] { return !vellora::ui::recorded_notices().empty(); });
    EXPECT_EQ(said(), Strings{"navigation|Claude"});
  }
  // NVDA alone (no process named here): entering by a jump raises nothing.
  focus(view->send_button());
  said();
  key(view->send_button(), 'H');
  pump();
  EXPECT_TRUE(said().empty());
  EXPECT_EQ(wxWindow::FindFocus(), chat_control());
}

TEST_F(View, ReplyPiecesGoOutOneAtATimeInOrder) {
  std::string para(1500, 'a');
  std::string reply = para + "\n\n" + std::string(1500, 'b') + "\n\n" + std::string(1500, 'c');
  view->announce_reply(reply);
  view->announce_reply("second reply");
  auto first = said();
  ASSERT_EQ(first.size(), 1u) << "only the first piece is raised at once";
  EXPECT_EQ(first[0], "reply|" + para);
  EXPECT_EQ(view->pieces_waiting(), 3u);
  Strings rest;
  ASSERT_TRUE(pump_until([&] {
    for (auto& s : said()) rest.push_back(s);
    return rest.size() == 3;
  }));
  EXPECT_EQ(rest[0], "reply|" + std::string(1500, 'b'));
  EXPECT_EQ(rest[1], "reply|" + std::string(1500, 'c'));
  EXPECT_EQ(rest[2], "reply|second reply");
}

TEST_F(View, InactiveWindowSaysNothingButTheReporterStillHears) {
  nlohmann::json records = nlohmann::json::array();
  view->set_focus_reporter([&](const std::string& source, const nlohmann::json& fields) {
    records.push_back({{"source", source}, {"fields", fields}});
  });
  auto* other = new wxFrame(nullptr, wxID_ANY, "Other application");
  other->Show();
  other->Raise();
  ASSERT_TRUE(pump_until([&] { return other->IsActive() && !frame->IsActive(); }));
  said();
  view->announce("Ready");
  EXPECT_TRUE(said().empty());
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back()["fields"]["what"], "live");
  EXPECT_EQ(records.back()["fields"]["region"], "status");
  EXPECT_EQ(records.back()["fields"]["text"], "Ready");
  other->Destroy();
  activate();
  view->announce("Ready");
  EXPECT_EQ(said(), Strings{"status|Ready"});
}

TEST_F(View, StopStaysEnabledWhileFocusedAfterTheTurn) {
  view->set_busy(true);
  EXPECT_EQ(view->stop_button()->GetLabel(), vellora::ui::STOP_BUSY);
  EXPECT_TRUE(view->stop_button()->IsEnabled());
  focus(view->stop_button());
  view->set_busy(false);
  EXPECT_EQ(view->stop_button()->GetLabel(), "Stop");
  EXPECT_TRUE(view->stop_button()->IsEnabled()) << "focus stays on Stop";
  focus(view->message_box());
  EXPECT_TRUE(pump_until([&] { return !view->stop_button()->IsEnabled(); }));
  EXPECT_EQ(wxWindow::FindFocus(), view->message_box());
}

TEST_F(View, SendingFromTheMessageBox) {
  focus(view->message_box());
  view->set_draft("  \n  ");
  key(view->message_box(), WXK_RETURN);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(view->draft(), "  \n  ");
  view->set_draft("  hello there \n");
  key(view->message_box(), WXK_NUMPAD_ENTER, wxMOD_CONTROL);
  EXPECT_EQ(sent, Strings{"  hello there \n"});
  EXPECT_EQ(view->draft(), "");
  view->set_draft("x");
  wxCommandEvent click(wxEVT_BUTTON, view->send_button()->GetId());
  click.SetEventObject(view->send_button());
  view->send_button()->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(sent.back(), "x");
}

TEST_F(View, FocusRequestsWaitForTheNextActivation) {
  view->append("Claude", "reply");
  frame->Hide();
  pump();
  view->focus_last();
  view->focus_input();  // the later request wins
  EXPECT_NE(wxWindow::FindFocus(), view->message_box());
  frame->Show();
  activate();
  EXPECT_TRUE(pump_until([&] { return wxWindow::FindFocus() == view->message_box(); }));
}

TEST_F(View, CtrlEAndCtrlRMoveFocus) {
  view->append("Claude", "first reply");
  view->append("Claude (thinking)", "thinking after it");
  focus(view->message_box());
  key(view->message_box(), 'R', wxMOD_CONTROL);
  EXPECT_EQ(wxWindow::FindFocus(), chat_control());
  EXPECT_EQ(caret(), view->model().start_of(1)) << "thinking after the reply is where to read";
  key(chat_control(), 'E', wxMOD_CONTROL);
  EXPECT_EQ(wxWindow::FindFocus(), view->message_box());
}

TEST_F(View, CodeListFromTheMessageBoxUsesTheLatestMessageWithCode) {
  view->append("Claude", "```\nmake\n```");
  view->append("Claude", "no code here");
  focus(view->message_box());
  view->request_code_list();
  ASSERT_EQ(code_lists.size(), 1u);
  EXPECT_EQ(code_lists[0], (std::vector<vellora::ui::CodeEntry>{{"make", true}}));
  EXPECT_FALSE(code_here[0]);
}

TEST_F(View, FindMovesToMatchesWithWrapAndSaysNotFound) {
  view->append("You", "alpha beta");
  view->append("Claude", "gamma beta delta");
  auto matches = view->model().matches("BETA");
  ASSERT_EQ(matches.size(), 2u);

  // F3 before any search opens the dialog.
  {
    ModalAnswer answer([](wxDialog* d) {
      auto* find = static_cast<vellora::ui::FindDialog*>(d);
      find->entry()->ChangeValue("BETA");
      vellora::test::press_button(d, wxID_OK);
    });
    view->chat().set_caret(0);
    said();
    view->find_again(1);
    EXPECT_EQ(answer.shown, 1);
  }
  EXPECT_EQ(caret(), matches[0].first);
  EXPECT_EQ(wxWindow::FindFocus(), chat_control());
  view->find_again(1);
  EXPECT_EQ(caret(), matches[1].first);
  said();
  view->find_again(1);
  EXPECT_EQ(caret(), matches[0].first) << "F3 after the last match wraps to the first";
  EXPECT_EQ(said(), Strings{"navigation|alpha beta"});
  view->find_again(-1);
  EXPECT_EQ(caret(), matches[1].first) << "Shift+F3 before the first wraps to the last";

  // A text that is nowhere: said after the dialog closes, and the caret stays.
  long before = caret();
  {
    ModalAnswer answer([](wxDialog* d) {
      auto* find = static_cast<vellora::ui::FindDialog*>(d);
      find->entry()->ChangeValue("zebra");
      vellora::test::press_button(d, wxID_OK);
    });
    said();
    view->find();
    EXPECT_TRUE(said().empty()) << "nothing said while the dialog is going";
  }
  pump_until([&] { return !vellora::ui::recorded_notices().empty(); });
  EXPECT_EQ(said(), Strings{"navigation|Not found: zebra"});
  EXPECT_EQ(caret(), before);
}

TEST_F(View, ChooseLinkListsAndOpensTheChosenOne) {
  view->append("Claude", "[one](https://a.example) and https://b.example");
  focus(chat_control());
  view->chat().set_caret(view->model().start_of(0) + 8);
  wxArrayString shown;
  wxString prompt;
  {
    ModalAnswer answer([&](wxDialog* d) {
      auto* choice = static_cast<wxSingleChoiceDialog*>(d);
      prompt = choice->GetTitle();
      for (wxWindow* w : d->GetChildren()) {
        if (auto* list = wxDynamicCast(w, wxListBox)) shown = list->GetStrings();
      }
      choice->SetSelection(1);
      vellora::test::press_button(d, wxID_OK);
    });
    view->choose_link();
  }
  EXPECT_EQ(prompt, "Links");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "one, https://a.example");
  EXPECT_EQ(shown[1], "https://b.example");
  EXPECT_EQ(platform::opened_addresses(), Strings{"https://b.example"});

  view->clear();
  view->append("Claude", "no links");
  focus(chat_control());
  said();
  view->choose_link();
  EXPECT_EQ(said(), Strings{"status|No links in this message."});
  focus(view->message_box());
  view->choose_link();
  EXPECT_EQ(said(), Strings{"status|No links in Claude's replies."});
}

TEST_F(View, AppendManyDrawsOnceAndAnnounces) {
  bool then_ran = false;
  view->append_many({{"You", "a"}, {"Claude", "b"}, {"You", "c"}}, "Conversation resumed.", [&] { then_ran = true; });
  EXPECT_EQ(view->chat().text(), "You\na\n\nClaude\nb\n\nYou\nc");
  EXPECT_EQ(caret(), view->model().start_of(2));
  EXPECT_EQ(said(), Strings{"status|Conversation resumed."});
  EXPECT_FALSE(then_ran) << "runs after one turn of the event loop";
  EXPECT_TRUE(pump_until([&] { return then_ran; }));
}

TEST_F(View, FocusLogRecordsKeysWithoutTypedCharactersAndFocusChanges) {
  nlohmann::json records = nlohmann::json::array();
  view->set_focus_reporter([&](const std::string& source, const nlohmann::json& fields) {
    records.push_back({{"source", source}, {"fields", fields}});
  });
  focus(view->message_box());
  records.clear();
  key(view->message_box(), 'a');
  key(view->message_box(), WXK_NUMPAD5);
  key(view->message_box(), WXK_SPACE);
  key(view->message_box(), 'E', wxMOD_CONTROL | wxMOD_ALT);  // as AltGr sends it
  key(view->message_box(), 'E', wxMOD_CONTROL);
  pump();
  ASSERT_GE(records.size(), 6u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(records[i]["fields"], (nlohmann::json{{"what", "key"}, {"active", "Message"}, {"key", "char"}})) << i;
  EXPECT_EQ(records[3]["fields"]["key"], "ctrl+alt+char");
  EXPECT_EQ(records[4]["fields"], (nlohmann::json{{"what", "key"}, {"active", "Message"}, {"key", "ctrl+69"}}));
  EXPECT_EQ(records[5]["source"], "app");
  EXPECT_EQ(records[5]["fields"]["what"], "focus_input");
  records.clear();
  focus(chat_control());
  bool saw_focus = false;
  for (const auto& r : records) {
    if (r["fields"] == nlohmann::json{{"what", "focusin"}, {"to", "Chat"}}) saw_focus = true;
  }
  EXPECT_TRUE(saw_focus) << records.dump();
  view->set_focus_reporter({});
  records.clear();
  key(chat_control(), 'H');
  EXPECT_TRUE(records.empty()) << "no reporter, no records";
}
