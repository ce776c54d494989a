// The User Guide window: the whole guide in one read-only text box, read with the arrow
// keys, say-all and the screen reader's own find like any document.
#pragma once

#include "ui/dialogs/text_dialog.h"

namespace vellora::ui {

class UserGuideDialog : public TextDialog {
 public:
  // The guide with its single Close button, its caret at the start of the first line.
  explicit UserGuideDialog(wxWindow* parent);
};

}  // namespace vellora::ui
