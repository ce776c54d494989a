// The conversation commands of the menu bar whose work is not part of this window yet:
// each says so, and nothing else happens.
#include "ui/main_frame.h"

namespace vellora::ui {

void MainFrame::on_new_conversation() { not_available("Starting a new conversation from the menu"); }
void MainFrame::on_continue_last() { not_available("Continuing the last conversation"); }
void MainFrame::on_resume_pick() { not_available("Resuming a conversation"); }
void MainFrame::on_tasks() { not_available("The background tasks list"); }
void MainFrame::on_send_to_background() { not_available("Sending a command to the background"); }
void MainFrame::on_attach() { not_available("Inserting a file"); }
void MainFrame::on_rewind() { not_available("Undoing Claude's file changes"); }
void MainFrame::on_copy_code() { not_available("Copying code from the menu"); }

}  // namespace vellora::ui
