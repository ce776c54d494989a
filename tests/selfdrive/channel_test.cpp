#include "selfdrive/channel.h"

#include <gtest/gtest.h>

#include <functional>

namespace vellora::selfdrive {
namespace {

using nlohmann::json;

TEST(ChannelRecords, TargetsListTheirKeyTitleAndApp) {
  struct Case {
    Target target;
    const char* listing;
  } cases[] = {
      {Target(platform::WindowHandle{132456}, "Untitled - Notepad", "Notepad"),
       "132456: Untitled - Notepad (app: Notepad)"},
      {Target(platform::WindowHandle{5}, "Settings", "Settings"), "5: Settings (app: Settings)"},
      {Target(platform::WindowHandle{0xFFFFFFFFu}, "Calculator"), "4294967295: Calculator"},
      {Target("917", "Mail"), "917: Mail"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.target.listing(), c.listing);
  EXPECT_EQ(cases[0].target.key, "132456");
  EXPECT_EQ(Target("7", "Quote \"this\"").text(), "Target(7 \"Quote \\\"this\\\"\")");
}

TEST(ChannelRecords, ActionResultsCarryAllFourFields) {
  const ActionResult bare(std::nullopt, NO_EVIDENCE);
  EXPECT_EQ(bare.detail, "");
  EXPECT_FALSE(bare.action.has_value());
  EXPECT_EQ(bare.as_dict(),
            json::parse(R"({"landed": null, "evidence": "no evidence", "detail": "", "action": null})"));
  const ActionResult sent(true, MOVED, "Focus moved to OK.", "pressed Enter");
  EXPECT_EQ(sent.as_dict(),
            json::parse(
                R"({"landed": true, "evidence": "moved", "detail": "Focus moved to OK.", "action": "pressed Enter"})"));
  EXPECT_EQ(ActionResult(false, NOT_SENT).as_dict()["landed"], json(false)) << "false stays false, not unknown";
}

// A channel that supplies nothing of its own.
class Bare : public Channel {};

// A channel with announcements and retitled windows.
class Speaking : public Channel {
 public:
  std::vector<Target> list_targets() override { return {Target("1", title)}; }
  std::string title = "Inbox - Mail";
  std::vector<std::string> heard() override {
    ++asked;
    return std::exchange(store, {});
  }
  std::vector<std::string> store;
  int asked = 0;
};

TEST(Channel, OptionalOperationsHaveTheirDefaults) {
  Bare channel;
  const Target target("42", "Old title");
  EXPECT_EQ(channel.name(), "channel");
  EXPECT_TRUE(channel.acts());
  EXPECT_FALSE(channel.focus_now(target));
  EXPECT_EQ(channel.title_of(target), "Old title");
  EXPECT_EQ(channel.front_name(), "");
  EXPECT_FALSE(channel.notification_in_front());
  EXPECT_FALSE(channel.numbered(target, 1));
  EXPECT_TRUE(channel.windows_of(target).empty());
  channel.listen(target);
  channel.listen(std::nullopt);
  EXPECT_TRUE(channel.heard().empty());
  EXPECT_TRUE(channel.heard_settled().empty());
  EXPECT_TRUE(channel.list_tray().empty());
}

TEST(Channel, SettledHearingIsPlainHearingUnlessSupplied) {
  Speaking channel;
  channel.store = {"Message sent", "3 new messages"};
  EXPECT_EQ(channel.heard_settled(), (std::vector<std::string>{"Message sent", "3 new messages"}));
  EXPECT_EQ(channel.asked, 1);
  EXPECT_TRUE(channel.heard_settled().empty()) << "asking emptied the store";
}

TEST(Channel, TitleOfKeepsTheListedTitleWhenNotSupplied) {
  Speaking channel;
  const Target listed = channel.list_targets().front();
  channel.title = "Sent - Mail";  // the window retitles itself
  EXPECT_EQ(channel.list_targets().front().name, "Sent - Mail");
  EXPECT_EQ(channel.title_of(listed), "Inbox - Mail");
}

TEST(Channel, RequiredOperationsNotSuppliedAreProgrammingFaults) {
  Bare channel;
  const Target t("1", "w");
  const std::pair<const char*, std::function<void()>> required[] = {
      {"list_targets", [&] { channel.list_targets(); }},
      {"describe", [&] { channel.describe(t); }},
      {"read", [&] { channel.read(t); }},
      {"lines", [&] { channel.lines(t); }},
      {"see", [&] { channel.see(t); }},
      {"is_front", [&] { channel.is_front(t); }},
      {"focus", [&] { channel.focus(t); }},
      {"launch", [&] { channel.launch("notepad.exe"); }},
      {"launch_url", [&] { channel.launch_url("https://example.com"); }},
      {"open_from_tray", [&] { channel.open_from_tray("Volume"); }},
      {"click", [&] { channel.click(t, 1, 2); }},
      {"drag", [&] { channel.drag(t, 1, 2, 3, 4); }},
      {"activate", [&] { channel.activate(t, 1); }},
      {"set_field", [&] { channel.set_field(t, 1, "x"); }},
      {"type_text", [&] { channel.type_text(t, "x"); }},
      {"send_key", [&] { channel.send_key(t, "enter"); }},
      {"scroll", [&] { channel.scroll(t, 1, 2, -3); }},
  };
  for (const auto& [operation, call] : required) {
    try {
      call();
      ADD_FAILURE() << operation << " answered";
    } catch (const ChannelError&) {
      ADD_FAILURE() << operation << " raised a channel error, which Claude would be shown";
    } catch (const NotSupplied& fault) {
      EXPECT_NE(std::string(fault.what()).find(operation), std::string::npos) << fault.what();
    }
  }
}

}  // namespace
}  // namespace vellora::selfdrive
