#include "ui/dialogs/drive_dialogs.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <typeinfo>

#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/workers.h"
#include "selfdrive/native_channel.h"
#include "store/applog.h"
#include "ui/wx_text.h"

namespace vellora::ui {

namespace {

std::string failure(const std::exception& error) { return std::string(typeid(error).name()) + ": " + error.what(); }

bool is_enter(int code) { return code == WXK_RETURN || code == WXK_NUMPAD_ENTER; }

}  // namespace

// The pause dialog.

PauseDialog::PauseDialog(const std::string& text, std::function<void(const std::string&)> choose)
    : ThemedDialog(nullptr, wxID_ANY, wx(drive_dialogs::PAUSE_TITLE), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      answer_(std::move(choose)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, wx(drive_dialogs::PAUSE_LABEL)), 0, wxALL, FromDIP(8));
  facts = new wxTextCtrl(this, wxID_ANY, wx(text), wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY);
  sizer->Add(facts, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(8));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  continue_button = new wxButton(this, wxID_ANY, wx(drive_dialogs::CONTINUE_BUTTON));
  take_over_button = new wxButton(this, wxID_ANY, wx(drive_dialogs::TAKE_OVER_BUTTON));
  stop_button = new wxButton(this, wxID_ANY, wx(drive_dialogs::STOP_BUTTON));
  for (wxButton* button : {continue_button, take_over_button, stop_button}) buttons->Add(button, 0, wxLEFT, FromDIP(8));
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, FromDIP(8));
  SetSizer(sizer);
  SetSize(FromDIP(wxSize(drive_dialogs::PAUSE_WIDTH, drive_dialogs::PAUSE_HEIGHT)));
  continue_button->SetDefault();
  continue_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { answer(std::string(selfdrive::CONTINUE)); });
  take_over_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { answer(std::string(selfdrive::TAKE_OVER)); });
  stop_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { answer(std::string(selfdrive::ABORT)); });
  // Closing the window, by Escape or its close box, must not leave the drive paused with no
  // window left to resume it from: both answer continue.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
      answer(std::string(selfdrive::CONTINUE));
      return;
    }
    event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { answer(std::string(selfdrive::CONTINUE)); });
  facts->SetFocus();
  facts->SetInsertionPoint(0);
}

void PauseDialog::set_text(const std::string& text) {
  facts->ChangeValue(wx(text));
  facts->SetInsertionPoint(0);
}

void PauseDialog::withdraw() {
  answer_.withdraw();
  Destroy();
}

void PauseDialog::answer(const std::string& answer) {
  if (!answer_.answer(answer)) return;
  Destroy();
}

// The pause window.

PauseWindow::PauseWindow() = default;

PauseWindow::~PauseWindow() { alive_.reset(); }

void PauseWindow::take_down() {
  if (PauseDialog* dialog = std::exchange(dialog_, nullptr)) dialog->withdraw();
}

void PauseWindow::open(const std::string& text, std::function<void(const std::string&)> choose) {
  log_line("pause window: opens with " + drive_dialogs::one_line(text));
  post_while_alive(alive_.weak(), [this, text, choose = std::move(choose)] {
    try {
      take_down();
      auto* dialog = new PauseDialog(text, choose);
      dialog_ = dialog;
      dialog->Bind(wxEVT_DESTROY, [this, dialog](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == dialog && dialog_ == dialog) dialog_ = nullptr;
        event.Skip();
      });
      dialog->Show();
      dialog->Raise();
      const auto handle = reinterpret_cast<platform::WindowHandle>(dialog->GetHandle());
      // Getting past the foreground lock can take seconds: never on the GUI thread.
      platform::workers::start(
          "selfdrive-pause-forward", [handle] { selfdrive::bring_forward(handle); },
          platform::workers::Lasts::until_process_end);
    } catch (const std::exception& error) {
      log_line("pause window failed: " + failure(error));
    }
  });
}

void PauseWindow::update(const std::string& text) {
  log_line("pause window: now reads " + drive_dialogs::one_line(text));
  post_while_alive(alive_.weak(), [this, text] {
    if (dialog_) dialog_->set_text(text);
  });
}

void PauseWindow::close() {
  post_while_alive(alive_.weak(), [this] { take_down(); });
}

// The take-over dialog.

TakeOverDialog::TakeOverDialog(wxWindow* parent, const std::string& prompt)
    : ThemedDialog(parent, wxID_ANY, wx(drive_dialogs::TAKE_OVER_TITLE), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  label = new wxStaticText(this, wxID_ANY, wx(drive_dialogs::take_over_label(prompt)));
  label->Wrap(FromDIP(drive_dialogs::TAKE_OVER_WRAP));
  sizer->Add(label, 0, wxALL, FromDIP(8));
  box = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
  sizer->Add(box, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(8));
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, FromDIP(8));
  SetSizer(sizer);
  SetSize(FromDIP(wxSize(drive_dialogs::TAKE_OVER_WIDTH, drive_dialogs::TAKE_OVER_HEIGHT)));
  // Enter sends, as in the message box; Shift+Enter is left to the box for a new line.
  box->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    if (is_enter(event.GetKeyCode()) && !event.ShiftDown()) {
      send();
      return;
    }
    event.Skip();
  });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (wxWindow::FindFocus() == box && is_enter(event.GetKeyCode()) && !event.ShiftDown()) {
      send();
      return;
    }
    event.Skip();
  });
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { send(); }, wxID_OK);
  box->SetFocus();
}

void TakeOverDialog::send() {
  correction = drive_dialogs::correction_of(utf8(box->GetValue()));
  if (IsModal()) EndModal(wxID_OK);
}

std::string ask_take_over(wxWindow* parent, const std::string& prompt) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::string correction;
  };
  // Set however the posted work ends, even when it is dropped unrun as the program closes,
  // so the run's thread never waits for ever.
  struct Finish {
    std::shared_ptr<Slot> slot;
    ~Finish() {
      std::lock_guard lock(slot->mutex);
      slot->finished = true;
      slot->done.notify_all();
    }
  };
  auto slot = std::make_shared<Slot>();
  auto finish = std::shared_ptr<Finish>(new Finish{slot});
  post_to_gui([parent, prompt, slot, finish] {
    std::string correction;
    try {
      if (parent) parent->Raise();
      TakeOverDialog dialog(parent, prompt);
      const auto started = std::chrono::steady_clock::now();
      const int code = dialog.ShowModal();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      char took[32];
      std::snprintf(took, sizeof took, "%.1f", seconds);
      log_line(std::string("take over dialog: returned ") + (code == wxID_OK ? "OK" : std::to_string(code)) +
               " after " + took + "s");
      if (code == wxID_OK) correction = dialog.correction;
    } catch (const std::exception& error) {
      log_line("take over dialog failed: " + failure(error));
    }
    std::lock_guard lock(slot->mutex);
    slot->correction = correction;
  });
  finish.reset();
  std::unique_lock lock(slot->mutex);
  slot->done.wait(lock, [&] { return slot->finished; });
  return slot->correction;
}

}  // namespace vellora::ui
