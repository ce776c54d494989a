// Answers the next modal dialog from a test: `act(dialog)` runs once the dialog is up.
#pragma once

#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <functional>

namespace vellora::test {

class ModalAnswer : public wxModalDialogHook {
 public:
  explicit ModalAnswer(std::function<void(wxDialog*)> act) : act_(std::move(act)) { Register(); }
  ~ModalAnswer() override { Unregister(); }
  int shown = 0;

 protected:
  int Enter(wxDialog* dialog) override {
    ++shown;
    // Acting after the dialog's own posted set-up has run, from inside its modal loop.
    dialog->CallAfter([this, dialog] { dialog->CallAfter([this, dialog] { act_(dialog); }); });
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}

 private:
  std::function<void(wxDialog*)> act_;
};

// Clicks a button, as the mouse would.
inline void click(wxWindow* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

// Presses the dialog's button `id` as a click would.
inline void press_button(wxWindow* dialog, int id) {
  if (wxWindow* button = dialog->FindWindow(id)) click(button);
}

// Presses Escape in the dialog, as the key would.
inline void press_escape(wxDialog* dialog) {
  wxKeyEvent key(wxEVT_CHAR_HOOK);
  key.m_keyCode = WXK_ESCAPE;
  key.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(key);
}

// Presses `key` as the keyboard would, at the focused window (else `dialog`), so that the
// dialog's key hooks see it.
inline void press_key(wxWindow* dialog, int key) {
  wxWindow* target = wxWindow::FindFocus() ? wxWindow::FindFocus() : dialog;
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = key;
  event.SetEventObject(target);
  event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
  target->GetEventHandler()->ProcessEvent(event);
}

}  // namespace vellora::test
