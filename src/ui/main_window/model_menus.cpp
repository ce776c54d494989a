#include "ui/main_window/model_menus.h"

#include "ui/wx_text.h"

#include <algorithm>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

namespace vellora::ui {

namespace {

// The mode items' labels, in menu order.
const std::pair<const char*, const char*> MODE_ITEMS[] = {
    {"default", "&Manual"},
    {"acceptEdits", "&Accept edits"},
    {"plan", "&Plan"},
    {"auto", "A&uto"},
    {"bypassPermissions", "&Bypass permissions"},
    {"dontAsk", "&Don't ask"},
};

template <typename Value>
int item_for(const std::map<int, Value>& items, const Value& value) {
  for (const auto& [id, v] : items) {
    if (v == value) return id;
  }
  return -1;
}

template <typename Value>
void mark(wxMenu* menu, const std::map<int, Value>& items, const Value& value) {
  if (!menu) return;
  const int id = item_for(items, value);
  if (id != -1) menu->Check(id, true);
}

}  // namespace

ModelMenus::ModelMenus(wxFrame* frame, ModelMenuKeys keys, std::function<void(const std::string&)> announce,
                       std::function<void()> refresh_status_fields, std::function<void()> after_modal)
    : frame_(frame), announce_(std::move(announce)), refresh_status_fields_(std::move(refresh_status_fields)),
      after_modal_(std::move(after_modal)), logic_(*this, std::move(keys)) {}

ModelMenus::~ModelMenus() = default;

void ModelMenus::build(wxMenu* parent, int next_mode_id, int bypass_id) {
  next_mode_id_ = next_mode_id;
  bypass_id_ = bypass_id;

  mode_menu_ = new wxMenu;
  mode_menu_->Append(next_mode_id, "&Next mode\tCtrl+P", "Move to the next of Manual, Accept edits, Plan and Auto");
  mode_menu_->Append(bypass_id, "&Toggle Bypass permissions\tCtrl+Shift+P",
                     "Turn Bypass permissions on, after a confirmation, or back to Manual");
  mode_menu_->AppendSeparator();
  for (const auto& [mode, label] : MODE_ITEMS) {
    wxMenuItem* item = mode_menu_->AppendRadioItem(wxID_ANY, label);
    mode_items_[item->GetId()] = mode;
  }
  parent->AppendSubMenu(mode_menu_, "&Permission mode");
  frame_->Bind(wxEVT_MENU, &ModelMenus::on_item, this, next_mode_id);
  frame_->Bind(wxEVT_MENU, &ModelMenus::on_item, this, bypass_id);
  for (const auto& [id, mode] : mode_items_) frame_->Bind(wxEVT_MENU, &ModelMenus::on_item, this, id);

  model_menu_ = new wxMenu;
  append_model_items();
  parent->AppendSubMenu(model_menu_, "&Model");

  effort_menu_ = new wxMenu;
  wxMenuItem* none = effort_menu_->AppendRadioItem(wxID_ANY, "&Default (use account setting)");
  effort_items_[none->GetId()] = std::nullopt;
  for (const auto& level : EFFORT_DISPLAY) {
    wxMenuItem* item = effort_menu_->AppendRadioItem(wxID_ANY, wx(std::string(level.display)));
    effort_items_[item->GetId()] = std::string(level.value);
  }
  effort_entry_ = parent->AppendSubMenu(effort_menu_, "&Effort");
  for (const auto& [id, level] : effort_items_) frame_->Bind(wxEVT_MENU, &ModelMenus::on_item, this, id);

  sync();
  update_effort_availability();
}

void ModelMenus::append_model_items() {
  for (const auto& option : logic_.options()) {
    wxMenuItem* item = model_menu_->AppendRadioItem(wxID_ANY, wx(option.label), wx(option.help));
    model_items_[item->GetId()] = option.value;
    frame_->Bind(wxEVT_MENU, &ModelMenus::on_item, this, item->GetId());
  }
}

void ModelMenus::on_item(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id == next_mode_id_) {
    logic_.cycle_mode();
  } else if (id == bypass_id_) {
    // The confirmation opens once the menu has closed.
    frame_->CallAfter([this] { logic_.toggle_bypass(); });
  } else if (auto m = mode_items_.find(id); m != mode_items_.end()) {
    const std::string mode = m->second;
    if (needs_confirmation(mode)) {
      frame_->CallAfter([this, mode] { logic_.choose_mode(mode); });
    } else {
      logic_.choose_mode(mode);
    }
  } else if (auto o = model_items_.find(id); o != model_items_.end()) {
    logic_.choose_model(o->second);
  } else if (auto e = effort_items_.find(id); e != effort_items_.end()) {
    logic_.choose_effort(e->second);
  } else {
    event.Skip();
  }
}

int ModelMenus::mode_item(const std::string& mode) const { return item_for(mode_items_, mode); }
int ModelMenus::model_item(const std::optional<std::string>& value) const { return item_for(model_items_, value); }
int ModelMenus::effort_item(const std::optional<std::string>& level) const { return item_for(effort_items_, level); }

// ModelMenuView

bool ModelMenus::confirm_mode(const std::string& mode) {
  const long icon = mode == "bypassPermissions" ? wxICON_WARNING : wxICON_INFORMATION;
  wxMessageDialog ask(frame_, wx(mode_confirm_message(mode)), wx(mode_confirm_caption(mode)),
                      wxCENTRE | wxYES_NO | icon);
  ask.SetYesNoLabels("&Enable", "&Cancel");
  const bool agreed = ask.ShowModal() == wxID_YES;
  if (after_modal_) after_modal_();
  return agreed;
}

void ModelMenus::announce(const std::string& text) {
  if (announce_) announce_(text);
}

void ModelMenus::alert(const std::string& text, const std::string& title) {
  if (alert_) {
    alert_(text, title);
  } else {
    announce(text);
  }
}

void ModelMenus::refresh_status_fields() {
  if (refresh_status_fields_) refresh_status_fields_();
}

void ModelMenus::sync() {
  mark(mode_menu_, mode_items_, logic_.mode());
  mark(model_menu_, model_items_, logic_.model());
  mark(effort_menu_, effort_items_, logic_.effort());
}

void ModelMenus::options_replaced() {
  if (!model_menu_) return;
  for (const auto& [id, value] : model_items_) {
    frame_->Unbind(wxEVT_MENU, &ModelMenus::on_item, this, id);
    model_menu_->Destroy(id);
  }
  model_items_.clear();
  append_model_items();
  mark(model_menu_, model_items_, logic_.model());
}

void ModelMenus::update_effort_availability() {
  if (!effort_menu_) return;
  const auto levels = logic_.supported_efforts();
  // Disabled rather than hidden, so that a screen reader still finds them.
  if (effort_entry_) effort_entry_->Enable(!levels.empty());
  for (const auto& [id, level] : effort_items_) {
    const bool on = !level || std::find(levels.begin(), levels.end(), *level) != levels.end();
    effort_menu_->Enable(id, on);
  }
}

}  // namespace vellora::ui
