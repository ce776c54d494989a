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

// Presses the dialog's button `id` as a click would.
inline void press_button(wxWindow* dialog, int id) {
  wxWindow* button = dialog->FindWindow(id);
  if (!button) return;
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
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
