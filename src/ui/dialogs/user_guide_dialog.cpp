#include "ui/dialogs/user_guide_dialog.h"

#include "window_logic/dialogs/user_guide_dialog.h"

namespace vellora::ui {

UserGuideDialog::UserGuideDialog(wxWindow* parent)
    : TextDialog(parent, "Vellora user guide", "User guide", "&Guide:", guide_text(), "Vellora user guide",
                 wxSize(640, 560)) {}

}  // namespace vellora::ui
