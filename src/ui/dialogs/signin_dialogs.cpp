#include "ui/dialogs/signin_dialogs.h"

#include "ui/wx_text.h"

#include <wx/utils.h>

#include <chrono>
#include <thread>

#include "claude_code/claude_installer.h"
#include "platform/desktop_windows.h"
#include "platform/process_info.h"
#include "selfdrive/native_channel.h"
#include "selfdrive/readings.h"
#include "store/applog.h"
#include "ui/dialog_parts.h"
#include "ui/lasting_copy.h"
#include "window_logic/dialogs/signin_dialogs.h"

namespace vellora::ui {
namespace {

const char* const LOG = "signin";
// The seam answers an action that cannot be attempted with its sentence; the log names
// that kind of failure as the window layer does.
const char* const CHANNEL_ERROR = "ChannelError: ";

// Each paragraph of `text` as a static text wrapped at the wrap width, 10 pixels from the
// sides and from what is above.
void add_paragraphs(const DialogColumn& where, const std::string& text) {
  for (const std::string& paragraph : paragraphs(text))
    add_label(where, paragraph, wxLEFT | wxRIGHT | wxTOP)->Wrap(where.panel->FromDIP(SIGNIN_WRAP_WIDTH));
}

// Puts the column in the dialog and sizes the dialog to its contents.
void fit_column(wxDialog* dialog, const DialogColumn& where) {
  where.panel->SetSizer(where.column);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(where.panel, 1, wxEXPAND);
  dialog->SetSizerAndFit(outer);
}

// Claude Code opens the browser itself: the first window of another process to take the
// foreground after the sign-in starts is taken to be the browser with the sign-in page.
template <class Shared>
void watch_for_browser(std::shared_ptr<Shared> shared) {
  const unsigned long own = platform::current_process_id();
  const auto end = std::chrono::steady_clock::now() + BROWSER_WATCH;
  while (!shared->ended && std::chrono::steady_clock::now() < end) {
    platform::WindowHandle front = platform::foreground_window();
    if (front != platform::NO_WINDOW) {
      const unsigned long pid = platform::window_process_id(front);
      if (pid != 0 && pid != own) {
        shared->browser = front;
        log_line(LOG, browser_window_line(front, platform::window_title(front)));
        return;
      }
    }
    std::this_thread::sleep_for(BROWSER_LOOK);
  }
  log_line(LOG, browser_window_line(platform::NO_WINDOW, std::nullopt));
}

// Brings a window forward with Self Drive's foreground code: landed when it, or one of its
// own dialogs, is in front afterwards; a window that has gone answers the channel's sentence.
struct FrontResult {
  bool landed = false;
  std::optional<std::string> error;
};
FrontResult bring_forward(platform::WindowHandle window) {
  try {
    selfdrive::NativeChannel channel;
    const selfdrive::ActionResult result = channel.focus(selfdrive::Target(window, platform::window_title(window)));
    return {result.landed == true, std::nullopt};
  } catch (const selfdrive::ChannelError& e) {
    return {false, std::string(e.what())};
  }
}

// Brings the remembered browser forward with its page focused; true when it arrived.
bool return_to_browser(platform::WindowHandle browser) {
  if (browser == platform::NO_WINDOW || !platform::is_window(browser)) return false;
  try {
    FrontResult front = bring_forward(browser);
    if (front.error) {
      log_line(LOG, "return to browser: " + std::string(CHANNEL_ERROR) + *front.error);
      return false;
    }
    if (!front.landed) return false;
    bool page = false;
    std::optional<std::string> focus;
    try {
      page = selfdrive::focus_document(browser);
      if (std::optional<selfdrive::Focus> now = selfdrive::focus_in()) focus = now->describe();
    } catch (const platform::UiaError& e) {
      log_line(LOG, std::string("return to browser: UiaError: ") + e.what());
    }
    log_line(LOG, return_line(page, focus));
    return true;
  } catch (const std::exception& e) {
    log_line(LOG, std::string("return to browser: exception: ") + e.what());
    return false;
  }
}

}  // namespace

SignInWaitingDialog::SignInWaitingDialog(wxWindow* parent, const std::string& intro, const std::string& cancel_label,
                                         CopyText copy)
    : ThemedDialog(parent, wxID_ANY, "Sign in to Claude", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      copy_(std::move(copy)) {
  login_ = std::make_unique<Login>(
      [this, alive = alive_.weak()] { post_while_alive(alive, [this] { on_login_change(); }); });

  DialogColumn where = make_column(this);
  wxPanel* panel = where.panel;
  wxBoxSizer* column = where.column;
  add_paragraphs(where, waiting_text(intro));

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  continue_ = new wxButton(panel, ID_SIGNIN_CONTINUE, wx(CONTINUE_LABEL));
  terminal_ = new wxButton(panel, ID_SIGNIN_TERMINAL_INSTEAD, wx(TERMINAL_INSTEAD_LABEL));
  showed_code_ = new wxButton(panel, ID_SIGNIN_SHOWED_CODE, wx(SHOWED_CODE_LABEL));
  no_browser_ = new wxButton(panel, ID_SIGNIN_NO_BROWSER, wx(NO_BROWSER_LABEL));
  for (wxButton* button : {continue_, terminal_, showed_code_, no_browser_}) row->Add(button, 0, wxALL, 5);
  showed_code_->Hide();
  no_browser_->Hide();
  column->Add(row, 0, wxLEFT | wxRIGHT | wxTOP, 5);

  code_label_ = new wxStaticText(panel, ID_SIGNIN_CODE_LABEL, "");
  code_box_ = new wxTextCtrl(panel, ID_SIGNIN_CODE_BOX, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  column->Add(code_label_, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  column->Add(code_box_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  code_label_->Hide();
  code_box_->Hide();

  cancel_ = new wxButton(panel, wxID_CANCEL, wx(cancel_label.empty() ? "Cancel" : cancel_label));
  column->Add(cancel_, 0, wxALIGN_RIGHT | wxALL, 10);
  fit_column(this, where);

  SetEscapeId(wxID_CANCEL);
  continue_->SetDefault();
  continue_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_continue(); });
  terminal_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    login_->cancel();
    end(TERMINAL);
  });
  showed_code_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_showed_code(); });
  no_browser_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_no_browser(); });
  code_box_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_code_entered(); });
  cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_cancel(); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { on_cancel(); });
  CentreOnParent();
  // The one dialog that places its focus: Continue, whatever the system picks first.
  continue_->SetFocus();
}

SignInWaitingDialog::~SignInWaitingDialog() {
  shared_->ended = true;
  alive_.reset();
  login_.reset();  // stops a sign-in still running
}

void SignInWaitingDialog::relayout() {
  GetSizer()->Layout();
  Fit();
}

void SignInWaitingDialog::end(std::string_view outcome, std::string reason) {
  if (outcome_) return;
  outcome_ = std::string(outcome);
  reason_ = std::move(reason);
  shared_->ended = true;
  if (IsModal()) EndModal(wxID_OK);
}

void SignInWaitingDialog::on_continue() {
  if (outcome_) return;
  if (begun_) {
    if (returning_) return;
    returning_ = true;
    then_on_window<bool>(
        alive_.weak(), "signin-return", [browser = shared_->browser.load()] { return return_to_browser(browser); },
        [this](const bool& arrived) { on_returned(arrived); }, [this](const std::string&) { on_returned(false); });
    return;
  }
  begun_ = true;
  terminal_->Hide();
  showed_code_->Show();
  no_browser_->Show();
  cancel_->SetLabel("Cancel");
  relayout();
  continue_->SetLabel(wx(WAITING_LABEL));
  if (std::optional<std::string> error = login_->start()) {
    end(FAILED, *error);
    return;
  }
  platform::workers::start("signin-browser", [shared = shared_] { watch_for_browser(shared); });
}

void SignInWaitingDialog::on_returned(bool arrived) {
  returning_ = false;
  continue_->SetLabel(wx(arrived ? WAITING_LABEL : BROWSER_NOT_FOUND_LABEL));
}

void SignInWaitingDialog::show_code_box(std::string_view label) {
  code_label_->SetLabel(wx(label));
  code_label_->Wrap(FromDIP(SIGNIN_WRAP_WIDTH));
  code_label_->Show();
  code_box_->Show();
  relayout();
  code_box_->SetFocus();
}

void SignInWaitingDialog::on_showed_code() { show_code_box(CODE_FROM_WEBSITE); }

void SignInWaitingDialog::on_no_browser() {
  std::optional<std::string> url = login_->url();
  if (!url) {
    no_browser_->SetLabel(wx(NO_LINK_YET_LABEL));
    return;
  }
  if (!copy_(*url)) {
    no_browser_->SetLabel(wx(NO_CLIPBOARD_LABEL));
    return;
  }
  show_code_box(LINK_ON_CLIPBOARD);
}

void SignInWaitingDialog::on_code_entered() {
  if (!login_->submit_code(code_box_->GetValue().utf8_string())) wxBell();
}

void SignInWaitingDialog::on_cancel() {
  if (outcome_) return;
  login_->cancel();
  end(CANCELLED);
}

void SignInWaitingDialog::on_login_change() {
  if (!login_->finished() || outcome_ || login_->cancelled() || confirming_) return;
  if (login_->succeeded() != true) {
    end(FAILED, std::string(unfinished_reason(login_->started())));
    return;
  }
  // Claude Code's own account status confirms the sign-in.
  confirming_ = true;
  then_on_window<nlohmann::json>(
      alive_.weak(), "signin-account", [] { return auth_status(); },
      [this](const nlohmann::json& status) { on_account(status); },
      [this](const std::string& why) {
        if (!outcome_) end(FAILED, "Could not read the account information: " + why);
      });
}

void SignInWaitingDialog::on_account(const nlohmann::json& status) {
  if (outcome_) return;
  if (!confirms_sign_in(status)) {
    end(FAILED, std::string(NOT_SIGNED_IN_REASON));
    return;
  }
  account_ = status;
  end(SIGNED_IN);
}

SignInResultDialog::SignInResultDialog(wxWindow* parent, const std::string& title, const std::string& text,
                                       bool offer_terminal)
    : ThemedDialog(parent, wxID_ANY, wx(title), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  DialogColumn where = make_column(this);
  wxPanel* panel = where.panel;
  add_paragraphs(where, text);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  if (offer_terminal) {
    auto* terminal = new wxButton(panel, ID_SIGNIN_USE_TERMINAL, wx(SIGN_IN_TERMINAL_LABEL));
    terminal->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      chose_terminal_ = true;
      EndModal(ID_SIGNIN_USE_TERMINAL);
    });
    row->Add(terminal, 0, wxALL, 5);
  }
  auto* close = new wxButton(panel, wxID_OK, offer_terminal ? "&Close" : "&OK");
  row->Add(close, 0, wxALL, 5);
  where.column->Add(row, 0, wxALIGN_RIGHT | wxALL, 5);
  fit_column(this, where);
  SetAffirmativeId(wxID_OK);
  SetEscapeId(wxID_OK);
  close->SetDefault();
  CentreOnParent();
  // Focused ahead of the terminal button, so that it is what the dialog opens on.
  close->SetFocus();
}

SignInAnswer sign_in(wxWindow* parent, const std::string& after_success, const std::string& intro,
                     const std::string& cancel_label, CopyText copy) {
  if (!copy) copy = copy_to_clipboard;
  std::string outcome, reason;
  std::optional<nlohmann::json> account;
  {
    SignInWaitingDialog waiting(parent, intro, cancel_label, std::move(copy));
    waiting.ShowModal();
    outcome = waiting.outcome().value_or(std::string(CANCELLED));
    reason = waiting.reason();
    account = waiting.account();
  }
  if (outcome == TERMINAL || outcome == CANCELLED) return {outcome, std::nullopt};

  // The user finished in the browser: a result opening behind it would never be heard.
  if (wxWindow* top = parent ? wxGetTopLevelParent(parent) : nullptr) {
    auto handle = reinterpret_cast<platform::WindowHandle>(top->GetHandle());
    FrontResult front = bring_forward(handle);
    if (front.error) log_line(LOG, "could not bring Vellora forward: " + std::string(CHANNEL_ERROR) + *front.error);
  }

  ResultMessage message = result_message(outcome, reason, account.value_or(nlohmann::json()), after_success);
  SignInResultDialog result(parent, message.title, message.text, message.offers_terminal);
  result.ShowModal();
  if (result.chose_terminal()) return {std::string(TERMINAL), std::nullopt};
  return {outcome, account};
}

}  // namespace vellora::ui
