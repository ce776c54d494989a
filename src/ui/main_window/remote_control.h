// The window side of Remote Control: what its logic asks of the window, and the one-time
// explanation shown the first time hosting comes on.
#pragma once

#include <memory>

#include <wx/window.h>

#include "ui/dialogs/text_dialog.h"
#include "ui/main_window/frame_services.h"
#include "window_logic/main_window/remote_control.h"

namespace vellora::ui {

// The explanation dialog, built but not shown (with the clipboard paragraph when `copied`).
std::unique_ptr<TextDialog> explain_dialog(wxWindow* parent, bool copied);
// Shows the explanation modally and destroys it.
void explain_hosting(wxWindow* parent, bool copied);

// What Remote Control asks of the window, done by the window.
std::unique_ptr<RemoteSurface> remote_surface(FrameServices& frame);

}  // namespace vellora::ui
