// Signing in to Claude from inside the program: a waiting dialog that stays up while the
// user signs in in the browser and ends itself when the sign-in ends, then a result dialog
// read in full as it opens, with a terminal as the fallback. What changes while a dialog is
// open is said by renaming the focused button.
#pragma once

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "claude_code/claude_login.h"
#include "platform/desktop_windows.h"
#include "ui/dark_mode.h"
#include "ui/gui_post.h"

namespace vellora::ui {

// The controls of the two dialogs.
enum SignInControl {
  ID_SIGNIN_CONTINUE = wxID_HIGHEST + 710,
  ID_SIGNIN_TERMINAL_INSTEAD,
  ID_SIGNIN_SHOWED_CODE,
  ID_SIGNIN_NO_BROWSER,
  ID_SIGNIN_CODE_LABEL,
  ID_SIGNIN_CODE_BOX,
  ID_SIGNIN_USE_TERMINAL,
};

// Puts text on the clipboard so that it stays; false when the clipboard cannot be opened.
using CopyText = std::function<bool(const std::string&)>;

// The outcome token and, for a sign-in, Claude Code's account status record.
using SignInAnswer = std::pair<std::string, std::optional<nlohmann::json>>;

// Signs the user in, modally on the GUI thread, returning once both dialogs have closed.
// `intro` opens the waiting dialog's text; `cancel_label` names its way out; `after_success`
// closes the success message. TERMINAL means the caller opens the terminal. `copy` puts
// the sign-in link on the clipboard (copy_to_clipboard when not given).
SignInAnswer sign_in(wxWindow* parent, const std::string& after_success = "", const std::string& intro = "",
                     const std::string& cancel_label = "Cancel", CopyText copy = {});

// The dialog that explains the sign-in, starts it on Continue and waits for it to end.
class SignInWaitingDialog : public ThemedDialog {
 public:
  SignInWaitingDialog(wxWindow* parent, const std::string& intro, const std::string& cancel_label, CopyText copy);
  ~SignInWaitingDialog() override;

  // Nothing until the dialog ended; then the outcome token.
  const std::optional<std::string>& outcome() const { return outcome_; }
  const std::string& reason() const { return reason_; }
  const std::optional<nlohmann::json>& account() const { return account_; }
  // A return to the browser is under way.
  bool returning() const { return returning_; }
  // The sign-in run (tests read its address and progress).
  const Login& login() const { return *login_; }

 private:
  // What the worker threads share with the dialog; they never touch the dialog itself.
  struct Shared {
    std::atomic<bool> ended{false};
    std::atomic<platform::WindowHandle> browser{platform::NO_WINDOW};
  };

  void on_continue();
  void on_showed_code();
  void on_no_browser();
  void on_code_entered();
  void on_cancel();
  void on_login_change();
  void on_account(const nlohmann::json& status);
  void on_returned(bool arrived);
  void show_code_box(std::string_view label);
  void end(std::string_view outcome, std::string reason = {});
  void relayout();

  CopyText copy_;
  std::unique_ptr<Login> login_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  AliveToken alive_;
  std::optional<std::string> outcome_;
  std::string reason_;
  std::optional<nlohmann::json> account_;
  bool begun_ = false;
  bool returning_ = false;
  bool confirming_ = false;

  wxButton* continue_ = nullptr;
  wxButton* terminal_ = nullptr;
  wxButton* showed_code_ = nullptr;
  wxButton* no_browser_ = nullptr;
  wxStaticText* code_label_ = nullptr;
  wxTextCtrl* code_box_ = nullptr;
  wxButton* cancel_ = nullptr;
};

// The dialog that says how the sign-in ended, offering the terminal after a failure.
class SignInResultDialog : public ThemedDialog {
 public:
  SignInResultDialog(wxWindow* parent, const std::string& title, const std::string& text, bool offer_terminal);
  // The user pressed "Sign in using a terminal".
  bool chose_terminal() const { return chose_terminal_; }

 private:
  bool chose_terminal_ = false;
};

}  // namespace vellora::ui
