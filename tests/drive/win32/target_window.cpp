// A window of our own for the Self Drive tools to act on, in a process of its own as
// another application's would be: the frame "Garden Shop" (or the title given as the
// argument, else in VT_SHOP_TITLE) with a Note field, a Fruit list, a Pad to drag across
// and the buttons Save, Delete all and Open settings (which opens the "Shop settings"
// window beside it). What happens to it is written to standard output, one line an event:
// "ready {frame handle}", "pressed {button}", "note {text}" as the field changes, "chose
// {item}", "wheel {rotation}" over the list, "dragged {dx} {dy}" across the pad, "settings
// {handle}". It runs until it is ended.
#include <iostream>
#include <string>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace {

void say(const std::string& line) { std::cout << line << std::endl; }

std::string handle_of(wxWindow* window) {
  return std::to_string(reinterpret_cast<unsigned long long>(window->GetHandle()));
}

class ShopFrame : public wxFrame {
 public:
  explicit ShopFrame(const wxString& title) : wxFrame(nullptr, wxID_ANY, title, wxPoint(60, 60), wxSize(460, 420)) {
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(panel, wxID_ANY, "Note"), 0, wxLEFT | wxTOP, 8);
    note_ = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(300, -1));
    note_->SetName("Note");
    note_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { say("note " + note_->GetValue().ToStdString(wxConvUTF8)); });
    column->Add(note_, 0, wxALL, 8);
    auto* fruit = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(200, 60));
    fruit->SetName("Fruit");
    for (const char* item : {"Apples", "Pears", "Plums", "Quinces", "Cherries", "Damsons", "Figs", "Grapes", "Lemons",
                             "Limes", "Medlars", "Oranges"}) {
      fruit->Append(item);
    }
    fruit->Bind(wxEVT_MOUSEWHEEL, [](wxMouseEvent& event) {
      say("wheel " + std::to_string(event.GetWheelRotation()));
      event.Skip();
    });
    fruit->Bind(wxEVT_LISTBOX, [fruit](wxCommandEvent&) { say("chose " + fruit->GetStringSelection().ToStdString()); });
    column->Add(fruit, 0, wxALL, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (const char* label : {"Save", "Delete all", "Open settings"}) {
      auto* button = new wxButton(panel, wxID_ANY, label);
      const std::string name = label;
      button->Bind(wxEVT_BUTTON, [this, name](wxCommandEvent&) { pressed(name); });
      row->Add(button, 0, wxALL, 8);
    }
    column->Add(row);
    auto* pad = new wxPanel(panel, wxID_ANY, wxDefaultPosition, wxSize(200, 50), wxBORDER_SIMPLE);
    pad->SetName("Pad");
    pad->SetLabel("Pad");
    pad->Bind(wxEVT_LEFT_DOWN, [this, pad](wxMouseEvent& event) {
      pressed_at_ = event.GetPosition();
      pad->CaptureMouse();
    });
    pad->Bind(wxEVT_LEFT_UP, [this, pad](wxMouseEvent& event) {
      if (!pad->HasCapture()) return;
      pad->ReleaseMouse();
      const wxPoint moved = event.GetPosition() - pressed_at_;
      say("dragged " + std::to_string(moved.x) + " " + std::to_string(moved.y));
    });
    column->Add(pad, 0, wxALL, 8);
    panel->SetSizer(column);
    note_->SetFocus();
  }

 private:
  void pressed(const std::string& name) {
    say("pressed " + name);
    if (name != "Open settings" || settings_) return;
    settings_ = new wxDialog(this, wxID_ANY, "Shop settings", wxPoint(540, 60), wxSize(240, 160));
    new wxButton(settings_, wxID_OK, "Done");
    settings_->Show();
    say("settings " + handle_of(settings_));
  }

  wxTextCtrl* note_ = nullptr;
  wxPoint pressed_at_;
  wxDialog* settings_ = nullptr;
};

class ShopApp : public wxApp {
 public:
  bool OnInit() override {
    wxString title = "Garden Shop";
    if (argc > 1) {
      title = argv[1];
    } else if (wxString named; wxGetEnv("VT_SHOP_TITLE", &named)) {
      title = named;
    }
    auto* frame = new ShopFrame(title);
    frame->Show();
    frame->Raise();
    say("ready " + handle_of(frame));
    return true;
  }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ShopApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
