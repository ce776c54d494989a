// The browser the sign-in opens, on the simulated desktop: found as it takes the
// foreground, returned to with its page focused, missed once closed; and the program's own
// window brought back before the result opens.
#include "platform/posix/simulated_desktop.h"
#include "platform/posix/simulated_input.h"
#include "ui/signin_fixture.h"

using namespace vellora;
using namespace vellora::testing;
using nlohmann::json;
namespace simulated = vellora::platform::simulated;
namespace simulated_input = vellora::platform::simulated_input;

namespace {

class BrowserReturn : public SignInDialogs {
 protected:
  void SetUp() override {
    SignInDialogs::SetUp();
    simulated::clear_desktop();
    simulated_input::reset();
  }
  void TearDown() override {
    simulated::clear_desktop();
    simulated_input::reset();
    SignInDialogs::TearDown();
  }
  // A browser window of another process that takes the foreground.
  platform::WindowHandle open_browser() {
    platform::WindowHandle browser = simulated::add_window({.title = "Claude - Sign in", .process_id = 4242});
    simulated::set_elements(browser, {.control_type = 50032,
                                      .name = "Claude - Sign in",
                                      .children = {{.control_type = 50000, .name = "Reload", .focused = true},
                                                   {.control_type = 50030, .name = "Claude sign-in"}}});
    simulated::set_foreground(browser);
    return browser;
  }
  bool logged(const std::string& line) { return signin_log().find(line) != std::string::npos; }
};

}  // namespace

TEST_F(BrowserReturn, ContinueReturnsToTheBrowsersPageUntilItCloses) {
  script({{LOGIN, waits_for_browser()}});
  platform::WindowHandle browser = open_browser();
  const std::string found = "browser window: " + std::to_string(browser) + " \"Claude - Sign in\"";
  const std::string page = "return to browser: page found=True, focus on document 'Claude sign-in'";
  std::vector<std::string> labels;
  bool page_focused = false;
  ui::SignInAnswer answer = run([&](ui::SignInWaitingDialog& d) {
    test::press_button(&d, ui::ID_SIGNIN_CONTINUE);
    when(
        d, [&] { return logged(found); },
        [&] {
          simulated::set_foreground(platform::NO_WINDOW);  // the user came back to the program
          test::press_button(&d, ui::ID_SIGNIN_CONTINUE);
          test::press_button(&d, ui::ID_SIGNIN_CONTINUE);  // ignored: a return is under way
          // The label is put back once the return's answer has been handled.
          when(
              d, [&] { return logged(page) && !d.returning(); },
              [&] {
                labels.push_back(label(d, ui::ID_SIGNIN_CONTINUE));
                const auto element = simulated::element_now(browser, simulated::runtime_ids(browser).back());
                page_focused = element && element->focused;
                simulated::close_window(browser);
                test::press_button(&d, ui::ID_SIGNIN_CONTINUE);
                when(
                    d, [&] { return !d.returning(); },
                    [&] {
                      labels.push_back(label(d, ui::ID_SIGNIN_CONTINUE));
                      test::press_key(&d, WXK_ESCAPE);
                    });
              });
        });
  });
  EXPECT_EQ(answer.first, CANCELLED);
  EXPECT_EQ(labels, (std::vector<std::string>{std::string(WAITING_LABEL), std::string(BROWSER_NOT_FOUND_LABEL)}));
  EXPECT_EQ(simulated_input::forced(), std::vector<platform::WindowHandle>{browser})
      << "one return, the second press ignored";
  EXPECT_TRUE(page_focused) << "the page has focus, not the browser's own button";
  EXPECT_TRUE(logged(found) && logged(page)) << signin_log();
}

TEST_F(BrowserReturn, TheProgramComesForwardBeforeTheResultOpens) {
  script({{LOGIN, prints("Visit " + ADDRESS + "\n", "", 1)}});
  const auto own = reinterpret_cast<platform::WindowHandle>(frame->GetHandle());
  simulated::set_window(own, {.title = "Vellora"});
  std::vector<platform::WindowHandle> fronted_at_result;
  ui::SignInAnswer answer = run([](ui::SignInWaitingDialog& d) { test::press_button(&d, ui::ID_SIGNIN_CONTINUE); },
                                [&](ui::SignInResultDialog&) { fronted_at_result = simulated_input::forced(); });
  EXPECT_EQ(answer.first, FAILED);
  EXPECT_EQ(fronted_at_result, std::vector<platform::WindowHandle>{own});
  // No window of another process took the foreground: the watch stops with the dialog.
  EXPECT_TRUE(wait_until([&] { return logged("browser window: never took the foreground"); })) << signin_log();
}
