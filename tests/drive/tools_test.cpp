// The Self Drive tools through the in-process tool server, over a window's driver on the
// simulated desktop: what works with no drive, the refusals of start_drive, the opening and
// reading tools, asked and announced steps with the chord keys, the refusals of nameless
// clicks and drags, waits that cannot be watched, the stop key, and the drive's end.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "drive/doctrine.h"
#include "drive/guide.h"
#include "drive/tools_fixture.h"
#include "platform/posix/shell_record.h"
#include "platform/posix/simulated_hooks.h"

namespace vellora::selfdrive::testing {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ToolsTest, WithNoDriveTheDrivingToolsSaySoAndTheOthersWork) {
  for (const char* name : {"look", "read", "see", "choose_target", "activate", "say", "wait_for"}) {
    const json answer = tool(name, {{"key", "1"}, {"number", 1}, {"description", "x"}, {"text", "x"}});
    EXPECT_TRUE(is_error(answer)) << name;
    EXPECT_EQ(text_of(answer), NOT_DRIVING) << name;
  }
  const json ended = tool("end_drive", {{"summary", "Nothing."}});
  EXPECT_FALSE(is_error(ended));
  EXPECT_EQ(text_of(ended), "No drive was under way.");
  const json listed = tool("list_targets");
  EXPECT_FALSE(is_error(listed));
  EXPECT_TRUE(contains(text_of(listed), mail_key() + ": Mail")) << text_of(listed);
  driver->allowed = false;
  EXPECT_EQ(text_of(tool("help")), guide()) << "help works with driving switched off";
  EXPECT_TRUE(heard.lines().empty()) << "nothing is spoken without a drive";
}

TEST_F(ToolsTest, ListTargetsWithNothingOpenSaysSoButNotAsAnError) {
  sim::close_window(mail_);
  sim::close_window(user_);
  const json listed = tool("list_targets");
  EXPECT_FALSE(is_error(listed));
  EXPECT_EQ(text_of(listed), NOTHING_OPEN);
  const json seen = tool("see_window");
  EXPECT_TRUE(is_error(seen));
  EXPECT_EQ(text_of(seen), NOTHING_OPEN);
}

TEST_F(ToolsTest, StartDriveRefusesWhatCannotBeDriven) {
  struct Case {
    const char* why;
    json arguments;
    std::string answer;
    bool allowed = true;
  };
  const std::vector<Case> cases = {
      {"an option given as a key of its own",
       {{"task", "t"}, {"unattended", true}, {"fast", 1}},
       "start_drive has no fast, unattended. How much to ask goes in mode, one of: step by step, supervised, "
       "unattended."},
      {"driving switched off",
       {{"task", "t"}},
       "The user has turned off letting Claude drive apps. It is in App settings, on the Self Drive tab. Tell them "
       "that and stop.",
       false},
      {"a silent rehearsal",
       {{"task", "t"}, {"silent", true}, {"rehearse", true}},
       "A rehearsal is spoken so the user can hear the plan, so it cannot be silent. Leave silent out."},
      {"keys through without silence",
       {{"task", "t"}, {"user_presses_keys", true}},
       "user_presses_keys is only for a silent drive. Leave it out, or set silent as well if the user asked for one."},
      {"a silent drive that asks",
       {{"task", "t"}, {"silent", true}, {"mode", "Supervised"}},
       "A silent drive cannot ask the user anything, so it is always unattended. Leave mode out."},
      {"an unknown mode",
       {{"task", "t"}, {"mode", " Careful "}},
       "Unknown mode 'careful'. Use one of: step by step, supervised, unattended."},
  };
  for (const auto& c : cases) {
    driver->allowed = c.allowed;
    const json answer = tool("start_drive", c.arguments);
    EXPECT_TRUE(is_error(answer)) << c.why;
    EXPECT_EQ(text_of(answer), c.answer) << c.why;
    EXPECT_FALSE(driver->active()) << c.why;
  }
  EXPECT_TRUE(heard.lines().empty());
  // A flag given as text is no flag: this drive is not silent, so it may ask.
  driver->allowed = true;
  const json spoken = tool("start_drive", {{"task", "Tidy the mail."}, {"silent", "true"}, {"mode", "supervised"}});
  EXPECT_FALSE(is_error(spoken)) << text_of(spoken);
  EXPECT_FALSE(driver->drive()->narrator->silent());
}

TEST_F(ToolsTest, WithoutAnEngineNoDriveStarts) {
  driver->return_engine();
  const json answer = tool("start_drive", {{"task", "Tidy the mail."}});
  EXPECT_TRUE(is_error(answer));
  EXPECT_EQ(text_of(answer),
            "The drive could not be started: No conversation engine to drive from. borrow_engine first.");
}

TEST_F(ToolsTest, TheBriefingCarriesTheDoctrineTheModeAndTheWindows) {
  const json started = tool("start_drive", {{"task", "Tidy the mail."}, {"mode", "step by step"}});
  ASSERT_FALSE(is_error(started)) << text_of(started);
  const std::string briefing = text_of(started);
  EXPECT_EQ(briefing.find("SELF DRIVE\nYou are operating another application"), 0u) << briefing;
  EXPECT_TRUE(contains(briefing, "\n\nTask: Tidy the mail.\n\nSTEP BY STEP: ")) << briefing;
  EXPECT_TRUE(contains(briefing, "\n\nWindows open right now:\n  ")) << briefing;
  EXPECT_TRUE(contains(briefing, "\n  " + mail_key() + ": Mail")) << briefing;
  EXPECT_TRUE(
      contains(briefing, "\n\nChoose the one the task names and get on with it.\n\nCALL end_drive STRAIGHT AWAY"))
      << briefing;
  EXPECT_TRUE(driver->active());
  EXPECT_TRUE(transcript.holds("Task: Tidy the mail."));
  EXPECT_TRUE(transcript.holds("Channel: keyboard and mouse. Speech: Fake speech."));
  EXPECT_TRUE(heard.wait_for_line("The task is Tidy the mail. Step by step mode."));

  const json again = tool("start_drive", {{"task", "Something else."}});
  EXPECT_EQ(text_of(again),
            "The drive could not be started: A drive is already under way. Carry on with it, or call end_drive first "
            "to start a different one.");
  EXPECT_EQ(driver->drive()->run->task(), "Tidy the mail.") << "the live drive is left alone";

  // Before a target is chosen the reading tools say what to do first.
  EXPECT_EQ(text_of(tool("look")),
            "No target has been chosen yet. Call list_targets, then choose_target, before acting.");
  EXPECT_EQ(text_of(tool("choose_target", {{"key", "99999"}, {"description", "Bring it forward."}})),
            "That window is no longer there. Call list_targets again.");
}

TEST_F(ToolsTest, ChoosingTheTargetBringsItForwardAndSaysWhereFocusIs) {
  ASSERT_FALSE(is_error(tool("start_drive", {{"task", "Tidy the mail."}})));
  const json chosen = tool("choose_target", {{"key", mail_key()}, {"description", "Bring Mail forward."}});
  const std::string words = text_of(chosen);
  EXPECT_TRUE(contains(words, " Target is now Mail.")) << words;
  EXPECT_TRUE(contains(words, "Keyboard focus is on") || contains(words, "Where keyboard focus is could not be told"))
      << words;
  EXPECT_EQ(platform::foreground_window(), mail_);
  EXPECT_TRUE(heard.wait_for_line("I will bring Mail forward"));
  const std::string reading = text_of(tool("look"));
  EXPECT_TRUE(contains(reading, "Send") && contains(reading, "Save")) << reading;
  EXPECT_TRUE(contains(text_of(tool("look", {{"containing", ""}})), "Send")) << "an empty filter lists everything";
}

TEST_F(ToolsTest, SupervisedAsksOnlyWhatCannotBeUndoneAndTheSkipIsWorded) {
  drive_mail("supervised");
  const json saved = tool("activate", {{"number", 2}, {"description", "Press the Save button."}});
  EXPECT_FALSE(is_error(saved)) << text_of(saved);
  EXPECT_EQ(invoked("Save"), 1) << text_of(saved);
  EXPECT_TRUE(heard.wait_for_line("I will press the Save button"));

  auto send = later("activate", {{"number", 1}, {"description", "Press the first button."}});
  ASSERT_TRUE(heard.wait_for_line("cannot be undone")) << "the control's own name, Send, makes the step asked";
  press("skip");
  const json skipped = send.get();
  EXPECT_FALSE(is_error(skipped)) << "a skipped step is no refusal";
  EXPECT_EQ(text_of(skipped), "skipped. The user skipped this action.");
  EXPECT_EQ(invoked("Send"), 0);
}

TEST_F(ToolsTest, StepByStepAsksEveryChangeButNotATab) {
  drive_mail("step by step");
  const json tabbed = tool("send_key", {{"key", "tab"}, {"description", "Tab to the Save button."}});
  EXPECT_FALSE(is_error(tabbed)) << text_of(tabbed);
  EXPECT_TRUE(heard.wait_for_line("I will tab to the Save button"));
  for (const auto& line : heard.lines()) EXPECT_FALSE(contains(line, "Continue?")) << line;

  auto pressed = later("activate", {{"number", 2}, {"description", "Press the Save button."}});
  ASSERT_TRUE(heard.wait_for_line("I will press the Save button. Continue?"));
  press("continue");
  const json done = pressed.get();
  EXPECT_FALSE(is_error(done)) << text_of(done);
  EXPECT_EQ(invoked("Save"), 1);
}

TEST_F(ToolsTest, NamelessClicksAndDragsAndUnwatchableWaitsAreRefusedBeforeAnythingIsSaid) {
  drive_mail("unattended");
  heard.clear();
  struct Case {
    const char* name;
    json arguments;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"click",
       {{"control", "the button."}, {"x", 10}, {"y", 10}, {"description", "Click there."}},
       "Refused, because that click has no control name. The user cannot see the screen, so 'click at 540, 400' "
       "gives them nothing to approve or refuse. Say what you can see and stop, or look again until you can name it."},
      {"click",
       {{"control", "540,400"}, {"number", 1}, {"description", "Click it."}},
       "Refused, because that click has no control name. The user cannot see the screen, so 'click at 540, 400' "
       "gives them nothing to approve or refuse. Say what you can see and stop, or look again until you can name it."},
      {"click",
       {{"control", "OK"}, {"x", 10}, {"description", "Click OK."}},
       "Nothing was done. Give a number, or x and y, not both and not neither."},
      {"drag",
       {{"from_x", 1},
        {"from_y", 1},
        {"to_x", 5},
        {"to_y", 5},
        {"what", "The Reverb effect"},
        {"onto", "there"},
        {"description", "Drag it."}},
       "Refused, because that drag does not name where it is going. The user cannot see the screen, so a pair of "
       "coordinates gives them nothing to approve or refuse. Look again until you can name both ends, or say what you "
       "can see and stop."},
      {"activate",
       {{"number", 2}, {"description", "Press Save."}, {"until", {{"text", "Saved"}, {"number", 3}}}},
       "Nothing was done. Give one of text, number or focus."},
      {"wait_for", {{"description", "Wait for it."}, {"gone", true}}, "gone and changes need text to go with them."},
  };
  for (const auto& c : cases) {
    const json answer = tool(c.name, c.arguments);
    EXPECT_TRUE(is_error(answer)) << c.name;
    EXPECT_EQ(text_of(answer), c.answer) << c.name;
  }
  EXPECT_TRUE(heard.lines().empty()) << "nothing was announced";
  EXPECT_EQ(invoked("Save"), 0);
}

TEST_F(ToolsTest, AnUntilWaitIsSpokenAndItsFindingReported) {
  drive_mail("unattended");
  const json waited = tool("activate", {{"number", 2}, {"description", "press Save."}, {"until", {{"text", "Send"}}}});
  EXPECT_FALSE(is_error(waited)) << text_of(waited);
  EXPECT_TRUE(heard.wait_for_line("I will press Save, and wait for 'Send'"));
  // Send is on show as the wait begins: the wait ends at once, and says so after the step.
  const std::string words = text_of(waited);
  EXPECT_EQ(words.rfind("Sent (activated Save). Then, ", 0), 0u) << words;
  EXPECT_TRUE(contains(words, " seconds after it was sent, it appeared: button 'Send'.")) << words;
  EXPECT_EQ(invoked("Save"), 1);
}

TEST_F(ToolsTest, TheStopKeyStopsTheStepCancelsTheTurnAndTheDriveEndsWithoutItsAccount) {
  drive_mail("step by step");
  driver->note_text("I pressed Save for you.");
  auto pressed = later("activate", {{"number", 2}, {"description", "Press the Save button."}});
  ASSERT_TRUE(heard.wait_for_line("Continue?"));
  press("abort");
  const json stopped = pressed.get();
  EXPECT_FALSE(is_error(stopped));
  EXPECT_EQ(text_of(stopped), "stopped. The user stopped the run. Do not try anything else.");
  EXPECT_GE(interrupts.load(), 1) << "the stop key cancels the turn";
  EXPECT_TRUE(is_error(tool("look"))) << "a stopped run refuses reads";
  driver->notify_turn_ended();
  EXPECT_TRUE(heard.wait_for_line("Stopped."));
  EXPECT_TRUE(eventually([&] { return sim::hot_keys_held() == 0; }));
  for (const auto& line : heard.lines()) EXPECT_FALSE(contains(line, "I pressed Save")) << "no account after a stop";
  EXPECT_EQ(invoked("Save"), 0);
}

TEST_F(ToolsTest, TheStopKeyEndsTheWaitForAnOpenedAddressAtOnce) {
  drive_mail("unattended");
  platform::clear_opened_addresses();
  auto opening = later("open_url", {{"url", "https://example.com"}, {"description", "Open the shop."}});
  ASSERT_TRUE(eventually([&] { return !platform::opened_addresses().empty(); }));
  const auto stopped_at = std::chrono::steady_clock::now();
  press("abort");
  const json stopped = opening.get();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, std::chrono::seconds(3))
      << "not the twenty seconds the browser's window is waited for";
  EXPECT_EQ(text_of(stopped).rfind("stopped. The user stopped the run. Do not try anything else.", 0), 0u)
      << text_of(stopped);
  EXPECT_GE(interrupts.load(), 1);
}

TEST_F(ToolsTest, APauseHoldsTheWaitForAnOpenedAddressUntilTheUserCarriesOn) {
  drive_mail("unattended");
  platform::clear_opened_addresses();
  auto opening = later("open_url", {{"url", "https://example.com"}, {"description", "Open the shop."}});
  ASSERT_TRUE(eventually([&] { return !platform::opened_addresses().empty(); }));
  sim::hook_key('A', 0, true, 0);  // the user's own key
  ASSERT_TRUE(heard.wait_for_line("Self drive paused."));
  // The browser's window comes while the drive is paused: the wait holds on.
  sim::add_window({.title = "Shop - Browser", .client = vellora::testing::TEST_FRAME, .process_id = 21});
  EXPECT_EQ(opening.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout)
      << "the wait went on while the drive was paused";
  press("continue");
  ASSERT_EQ(opening.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const json opened = opening.get();
  EXPECT_FALSE(is_error(opened)) << text_of(opened);
  EXPECT_TRUE(contains(text_of(opened), "opened https://example.com in the browser")) << text_of(opened);
}

TEST_F(ToolsTest, EndDriveSpeaksTheSummaryAndHandsTheWindowBack) {
  drive_mail("unattended");
  driver->note_text("Claude's last reply.");
  EXPECT_TRUE(guard && guard(std::string("Edit")).has_value());
  EXPECT_EQ(*driver->tool_refusal(std::string("Write")),
            "Refused: Write is not available while a Self Drive is under way. Note the problem, carry on with the "
            "drive, and make the change after end_drive.");
  const json said = tool("say", {{"text", "I found two drafts."}});
  EXPECT_EQ(text_of(said), "Said.");
  const json ended = tool("end_drive", {{"summary", "The **drafts** are tidy."}});
  EXPECT_EQ(text_of(ended),
            "The drive is over and the user has the machine back. Carry on in the conversation as normal; anything "
            "further you write is read out there. Do not repeat the summary.");
  EXPECT_TRUE(heard.wait_for_line("The drafts are tidy.")) << "the summary, not the last reply, reduced to speech";
  for (const auto& line : heard.lines()) EXPECT_FALSE(contains(line, "last reply"));
  EXPECT_TRUE(heard.wait_for_line("Finished driving."));
  EXPECT_FALSE(driver->active());
  EXPECT_EQ(platform::foreground_window(), user_) << "the user's window is handed back";
  EXPECT_FALSE(guard(std::string("Edit")).has_value()) << "file edits are free again";
  EXPECT_FALSE(driver->tool_refusal(std::string("Write")));
  EXPECT_EQ(text_of(tool("look")), NOT_DRIVING);
  driver->finish();
  driver->finish();
}

TEST_F(ToolsTest, OpenUrlOpensOnlyWebAddresses) {
  struct Case {
    std::string url;
    std::optional<std::string> opened;
    std::string answer_start;
  };
  const std::vector<Case> cases = {
      {"example.com/shop", "https://example.com/shop", "Done ("},
      {"http://example.com", "http://example.com", "Done ("},
      {"   ", std::nullopt, "No address was given."},
      {"file:///etc/passwd", std::nullopt, "Only web addresses"},
      {"ms-settings://display", std::nullopt, "Only web addresses"},
  };
  for (const auto& c : cases) {
    platform::clear_opened_addresses();
    auto opening = later("open_url", {{"url", c.url}, {"description", "Open the shop."}});
    if (c.opened) {
      // The browser shows the page a moment after it is asked to.
      ASSERT_TRUE(eventually([&] { return !platform::opened_addresses().empty(); })) << c.url;
      sim::add_window({.title = "Shop - Browser", .client = vellora::testing::TEST_FRAME, .process_id = 21});
    }
    const json answer = opening.get();
    const std::string words = text_of(answer);
    EXPECT_EQ(words.find(c.answer_start), 0u) << c.url << ": " << words;
    if (c.opened) {
      EXPECT_FALSE(is_error(answer)) << words;
      EXPECT_EQ(platform::opened_addresses(), std::vector<std::string>{*c.opened});
      EXPECT_TRUE(contains(words, "No drive is under way, so nothing was said aloud")) << words;
    } else {
      EXPECT_TRUE(is_error(answer)) << c.url;
      EXPECT_TRUE(platform::opened_addresses().empty()) << c.url << " was handed to the shell";
    }
  }
  EXPECT_TRUE(heard.lines().empty());
}

TEST_F(ToolsTest, APictureTakenOutsideADriveIsHeardAndRecorded) {
  const json seen = tool("see_window", {{"key", mail_key()}});
  ASSERT_FALSE(is_error(seen)) << text_of(seen);
  ASSERT_EQ(seen["content"].size(), 2u);
  EXPECT_EQ(seen["content"][0]["type"], "image");
  EXPECT_EQ(seen["content"][0]["mimeType"], "image/png");
  EXPECT_EQ(seen["content"][0]["data"].get<std::string>().rfind("iVBOR", 0), 0u) << "a PNG in Base64";
  EXPECT_EQ(text_of(seen).rfind("A picture of Mail.", 0), 0u) << text_of(seen);
  EXPECT_TRUE(cues.holds(std::string(CUE_SHUTTER)));
  EXPECT_TRUE(notices.holds("Claude took a picture of Mail."));
  EXPECT_EQ(text_of(tool("see_window", {{"key", "4242"}})), "That window is no longer there. Call list_targets again.");
}

TEST_F(ToolsTest, TheToolsAreRegisteredInOrderWithClosedSchemas) {
  const std::vector<std::string> names = {"list_targets", "open_app",    "open_url",  "choose_target", "look",
                                          "read",         "wait_for",    "see",       "activate",      "set_field",
                                          "click",        "drag",        "type_text", "send_key",      "scroll",
                                          "say",          "start_drive", "end_drive", "see_window",    "help"};
  std::vector<std::string> listed;
  for (const auto& t : server->tools()) {
    listed.push_back(t.name);
    EXPECT_EQ(t.input_schema["type"], "object") << t.name;
    EXPECT_EQ(t.input_schema["additionalProperties"], false) << t.name;
    EXPECT_TRUE(t.input_schema["required"].is_array()) << t.name;
    EXPECT_FALSE(t.description.empty()) << t.name;
  }
  EXPECT_EQ(listed, names);
  EXPECT_EQ(server->name(), "selfdrive");
  EXPECT_EQ(build_tools(std::make_shared<Pending>(std::shared_ptr<Drive>(std::make_shared<Drive>()))).size(), 16u);
}

TEST(DrivePrompts, TheStandingTextsAreHeardWell) {
  const std::string prompt = CONVERSATION_PROMPT;
  EXPECT_EQ(prompt.find("\n\nSELF DRIVE\n"), 0u);
  for (const char* tool : {"start_drive", "open_app", "open_url", "see_window", "help"}) {
    EXPECT_TRUE(contains(prompt, tool)) << tool;
  }
  for (const std::string& text : {prompt, std::string(DOCTRINE)}) {
    EXPECT_FALSE(contains(text, "\xE2\x80\x93") || contains(text, "\xE2\x80\x94")) << "no en or em dash";
  }
}

}  // namespace
}  // namespace vellora::selfdrive::testing
