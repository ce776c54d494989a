#include "window_logic/main_window/model_menus.h"

#include <algorithm>
#include <exception>

#include "store/setting.h"

namespace vellora {
namespace {

using Json = nlohmann::json;

bool is_known_mode(const std::string& mode) {
  return std::any_of(MODE_DISPLAY.begin(), MODE_DISPLAY.end(), [&](const NamedValue& m) { return m.value == mode; });
}

const ConfirmedMode* confirmed_mode(const std::string& mode) {
  for (const auto& m : CONFIRMED_MODES) {
    if (m.mode == mode) return &m;
  }
  return nullptr;
}

Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

std::string without_trailing_stops(std::string text) {
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

ModelMenuKeys model_menu_keys(const std::string& role) {
  ModelMenuKeys keys;
  if (role == "assistant") {
    keys.mode = ASSISTANT_PERMISSION_MODE;
  } else if (role == "launcher") {
    keys.model = LAUNCHER_MODEL;
    keys.effort = LAUNCHER_EFFORT;
    keys.default_model = "haiku";
  }
  return keys;
}

bool needs_confirmation(const std::string& mode) { return confirmed_mode(mode) != nullptr; }

std::string mode_confirm_caption(const std::string& mode) { return "Enable " + mode_name(mode) + " mode?"; }

std::string mode_confirm_message(const std::string& mode) {
  const ConfirmedMode* m = confirmed_mode(mode);
  const std::string warning = m ? std::string(m->warning) : std::string();
  return warning + "\n\nEnable " + mode_name(mode) + "?";
}

ModelMenuLogic::ModelMenuLogic(ModelMenuView& view, ModelMenuKeys keys) : view_(view), keys_(std::move(keys)) {
  const auto settings = read_settings();
  mode_ = mode_in(settings);
  auto_notice_ = mode_ == "auto" && !value_in(settings, AUTO_MODE_NOTICE_SHOWN);
  // A model saved as null is the account's default chosen on purpose; only a missing key
  // (or a value that is not a model name) falls back to the role's model.
  const Json model = value_in(settings, keys_.model);
  const bool saved_default = is_stored(settings, keys_.model.key) && model.is_null();
  model_ = saved_default ? std::nullopt : model_from_setting(model, keys_.default_model);
  options_ = fallback_options(model_);
  effort_ = effort_from_setting(value_in(settings, keys_.effort));
  resolved_ = cached_resolved_model(model_);
}

std::string ModelMenuLogic::saved_mode() const { return mode_in(read_settings()); }

std::string ModelMenuLogic::mode_in(const std::optional<Json>& settings) const {
  const std::string saved = value_in(settings, keys_.mode);
  return is_known_mode(saved) ? saved : keys_.mode.fallback;
}

void ModelMenuLogic::save_quietly(std::pair<std::string, Json> change) {
  try {
    save_settings({std::move(change)});
  } catch (const std::exception&) {
    // The choice holds for this window; only its memory for the next one is lost.
  }
}

// Modes

void ModelMenuLogic::choose_mode(const std::string& mode) {
  if (needs_confirmation(mode) && !view_.confirm_mode(mode)) {
    view_.sync();  // the radio mark goes back to the mode in force
    return;
  }
  apply_mode(mode);
}

void ModelMenuLogic::cycle_mode() {
  auto at = std::find(CYCLE_MODES.begin(), CYCLE_MODES.end(), mode_);
  const std::string next = at == CYCLE_MODES.end() || at + 1 == CYCLE_MODES.end() ? std::string(CYCLE_MODES.front())
                                                                                  : std::string(*(at + 1));
  apply_mode(next);
}

void ModelMenuLogic::toggle_bypass() {
  if (mode_ == "bypassPermissions") {
    apply_mode("default");
    return;
  }
  if (view_.confirm_mode("bypassPermissions")) apply_mode("bypassPermissions");
}

void ModelMenuLogic::apply_mode(const std::string& mode) {
  if (engine_) engine_->set_permission_mode(mode);
  mode_ = mode;
  save_quietly(change(keys_.mode, mode));
  view_.sync();
  view_.refresh_status_fields();
  view_.announce("Permission mode: " + mode_name(mode) + ".");
}

void ModelMenuLogic::set_for_conversation(const std::string& mode) {
  if (engine_) engine_->set_permission_mode(mode);
  show_mode(mode);
  view_.announce(mode_now_sentence(mode));
}

std::string ModelMenuLogic::opening_mode() {
  mode_ = saved_mode();
  view_.sync();
  return mode_;
}

void ModelMenuLogic::show_mode(const std::string& mode) {
  mode_ = mode;
  view_.sync();
  view_.refresh_status_fields();
}

std::string ModelMenuLogic::mode_now_sentence(const std::string& mode) {
  return "Permission mode is now " + mode_name(mode) + ".";
}

void ModelMenuLogic::note_cli_mode(const std::string& mode) {
  show_mode(mode);
  const std::string sentence = mode_now_sentence(mode);
  if (needs_confirmation(mode)) {
    view_.alert(sentence, "Permission mode");
  } else {
    view_.announce(sentence);
  }
}

void ModelMenuLogic::mode_refused(const std::string& mode, const std::optional<std::string>& now,
                                  const std::string& reason) {
  const std::string sentence = "Claude Code refused " + mode_name(mode) + ": " + without_trailing_stops(reason) + ".";
  if (!now) {
    view_.announce(sentence);
    return;
  }
  mode_ = is_known_mode(*now) ? *now : "default";
  if (saved_mode() == mode) save_quietly(change(keys_.mode, mode_));
  view_.sync();
  view_.refresh_status_fields();
  view_.announce(sentence + " Still in " + mode_name(mode_) + ".");
}

// Models

const ModelOption* ModelMenuLogic::current_option() const {
  auto it = std::find_if(options_.begin(), options_.end(), [&](const ModelOption& o) { return o.value == model_; });
  return it == options_.end() ? nullptr : &*it;
}

void ModelMenuLogic::choose_model(const std::optional<std::string>& value) {
  model_ = value;
  if (engine_) engine_->set_model(value);
  save_quietly(change(keys_.model, optional_json(value)));
  view_.sync();
  const ModelOption* option = current_option();
  if (option && option->resolved) {
    resolved_ = option->resolved;
    confirmed_ = true;
    save_resolved_model(model_, *resolved_);
  } else {
    resolved_ = cached_resolved_model(model_);
    confirmed_ = false;
  }
  view_.update_effort_availability();
  view_.refresh_status_fields();
  std::string caveat;
  if (effort_ && !effort_applies()) {
    const std::string name = resolved_ ? pretty_model(*resolved_) : std::string("This model");
    caveat = supported_efforts().empty() ? " " + name + " has no effort setting."
                                         : " " + name + " does not offer " + effort_name(*effort_) + " effort.";
  }
  const std::string label = option ? option->label : value.value_or("Default");
  view_.announce("Model set to " + label + "." + caveat);
}

void ModelMenuLogic::on_event(const engine::Event& event) {
  namespace ev = engine::ev;
  std::visit(engine::overloaded{
                 [&](const ev::Models& e) { apply_cli_models(e.list, !welcome_held_); },
                 [&](const ev::Model& e) { note_resolved(e.id); },
                 [&](const ev::PermissionMode& e) { note_cli_mode(e.mode); },
                 [&](const ev::PermissionModeRefused& e) { mode_refused(e.mode, e.now, e.reason); },
                 [&](const ev::System& e) {
                   if (e.subtype == "init") note_resolved(e.model);
                 },
                 [](const auto&) {},
             },
             event);
}

void ModelMenuLogic::apply_cli_models(const Json& models, bool announce) {
  auto options = options_from_cli(models, model_);
  if (options.empty()) return;
  options_ = std::move(options);
  view_.options_replaced();
  view_.update_effort_availability();
  view_.refresh_status_fields();  // the effort may apply now that the model's levels are known
  const ModelOption* option = current_option();
  if (option && option->resolved) confirm_resolved(*option->resolved, announce);
}

void ModelMenuLogic::note_resolved(const std::string& model_id) { confirm_resolved(model_id, true); }

void ModelMenuLogic::confirm_resolved(const std::string& model_id, bool announce) {
  // Claude Code names the model of the error messages it writes itself "<synthetic>": no
  // model at all, never shown or said.
  if (model_id.empty() || model_id.front() == '<' || (model_id == resolved_ && confirmed_)) return;
  const bool differed = model_id != resolved_;
  resolved_ = model_id;
  confirmed_ = true;
  save_resolved_model(model_, model_id);
  view_.refresh_status_fields();
  if (differed && announce) view_.announce("Using " + pretty_model(model_id) + ".");
}

// Effort

void ModelMenuLogic::choose_effort(const std::optional<std::string>& level) {
  effort_ = level;
  if (engine_) engine_->set_effort(level);
  save_quietly(change(keys_.effort, optional_json(level)));
  view_.sync();
  view_.refresh_status_fields();
  view_.announce("Effort set to " + (level ? effort_name(*level) : std::string("Default")) + ".");
}

std::vector<std::string> ModelMenuLogic::supported_efforts() const {
  const ModelOption* option = current_option();
  if (option && option->effort_levels) return *option->effort_levels;
  return {EFFORT_LEVELS.begin(), EFFORT_LEVELS.end()};
}

bool ModelMenuLogic::effort_applies() const {
  if (!effort_) return false;
  const auto levels = supported_efforts();
  return std::find(levels.begin(), levels.end(), *effort_) != levels.end();
}

// Texts

std::string ModelMenuLogic::effort_phrase() const {
  return effort_applies() ? effort_name(*effort_) + " effort" : std::string();
}

std::string ModelMenuLogic::display_model_name() const {
  if (resolved_) return pretty_model(*resolved_) + (confirmed_ ? "" : " (last known)");
  if (!model_) return "Default";
  if (std::find(FAMILY_ALIASES.begin(), FAMILY_ALIASES.end(), *model_) != FAMILY_ALIASES.end()) {
    std::string family = *model_;
    family.front() = static_cast<char>(family.front() - 'a' + 'A');
    return "latest " + family + ", version not yet known";
  }
  return pretty_model(*model_);
}

std::string ModelMenuLogic::mode_field_text() const { return "Mode: " + mode_name(mode_); }

std::string ModelMenuLogic::model_field_text() const {
  if (!resolved_) return "Model: not yet known";
  std::string text = "Model: " + pretty_model(*resolved_);
  if (!confirmed_) text += " (last known)";
  if (effort_applies()) text += ", " + effort_phrase();
  return text;
}

void ModelMenuLogic::auto_notice_given() {
  if (!auto_notice_) return;
  auto_notice_ = false;
  save_quietly(change(AUTO_MODE_NOTICE_SHOWN, true));
}

}  // namespace vellora
