// One window's choice of permission mode, model and effort without its menus: the values
// behind the three submenus, the settings keys they are saved under, the model id the
// choice resolves to, the confirmations spoken, and the texts of the status bar and the
// welcome. The menus (a ModelMenuView) show it; the window's engine receives the changes.
// GUI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "conversation/model_choice.h"
#include "engine/controls.h"
#include "store/setting.h"
#include "window_logic/main_window/event_listener.h"

namespace vellora {

// The choices behind the menus, each saved under its role's key. A model or effort saved as
// null is the default chosen on purpose; a missing model takes the role's own.
inline const Setting<std::string> PERMISSION_MODE{"permission_mode", "default"};
inline const Setting<std::string> ASSISTANT_PERMISSION_MODE{"assistant_permission_mode", "default"};
inline const Setting<nlohmann::json> MODEL{"model", nullptr};
inline const Setting<nlohmann::json> LAUNCHER_MODEL{"project_launcher_model", nullptr};
inline const Setting<nlohmann::json> EFFORT{"effort", nullptr};
inline const Setting<nlohmann::json> LAUNCHER_EFFORT{"project_launcher_effort", nullptr};
// Whether the one-time notice of the auto mode has been given.
inline const Setting<bool> AUTO_MODE_NOTICE_SHOWN{"auto_mode_notice_shown", false};

// The settings of one window role, and the model used when none is saved.
struct ModelMenuKeys {
  Setting<std::string> mode = PERMISSION_MODE;
  Setting<nlohmann::json> model = MODEL;
  Setting<nlohmann::json> effort = EFFORT;
  std::optional<std::string> default_model;
};

// The settings of a role word ("project", "launcher", "assistant").
ModelMenuKeys model_menu_keys(const std::string& role);

// Whether a mode is switched on only after the user confirms its warning.
bool needs_confirmation(const std::string& mode);

// The caption and the message of the confirmation asked before a mode of CONFIRMED_MODES.
std::string mode_confirm_caption(const std::string& mode);
std::string mode_confirm_message(const std::string& mode);

// What the logic asks of the menus and the window they live in.
class ModelMenuView {
 public:
  virtual ~ModelMenuView() = default;
  // Asks whether to switch on a mode of CONFIRMED_MODES; true only when the user agrees.
  virtual bool confirm_mode(const std::string& mode) = 0;
  // Speaks a confirmation at once.
  virtual void announce(const std::string& text) = 0;
  // Writes a notice under `title` and speaks it: what the user must not miss. Without a
  // place to write it, it is only spoken.
  virtual void alert(const std::string& text, const std::string& title) {
    (void)title;
    announce(text);
  }
  // Rewrites the window's mode, usage and model fields.
  virtual void refresh_status_fields() = 0;
  // Marks the radio item of the current mode, model and effort in each submenu.
  virtual void sync() = 0;
  // The model options were replaced: the Model submenu is built again.
  virtual void options_replaced() = 0;
  // Enables the Effort submenu and its levels by what the current model takes.
  virtual void update_effort_availability() = 0;
};

class ModelMenuLogic : public EventListener {
 public:
  // Reads the saved choices under the role's keys.
  ModelMenuLogic(ModelMenuView& view, ModelMenuKeys keys);

  // The window's engine, or nothing.
  void set_engine(engine::Controls* engine) { engine_ = engine; }

  // Claude Code's model list, the model and mode it reports, a refused mode and the model
  // of its start-up record.
  void on_event(const engine::Event& event) override;
  // While the window holds a welcome that names the model, a new model list is not
  // announced apart.
  void set_welcome_held(bool held) { welcome_held_ = held; }

  // A mode item chosen in the menu (a mode of CONFIRMED_MODES is confirmed first).
  void choose_mode(const std::string& mode);
  // The next of Manual, Accept edits, Plan and Auto; Manual from any other mode.
  void cycle_mode();
  // Bypass permissions on (after the confirmation), or back to Manual.
  void toggle_bypass();
  // This conversation's mode, not saved.
  void set_for_conversation(const std::string& mode);
  // The saved mode, made current: the mode a new engine starts in.
  std::string opening_mode();
  // Claude Code moved to a mode by itself; a move into a mode that asks nothing any more
  // (those of CONFIRMED_MODES) is an alert, written and spoken.
  void note_cli_mode(const std::string& mode);
  // Claude Code refused a mode chosen here; `now` is the mode it is still in, or nothing
  // when a later choice has already replaced the refused one.
  void mode_refused(const std::string& mode, const std::optional<std::string>& now, const std::string& reason);

  // A model item chosen in the menu (nothing: the account's default).
  void choose_model(const std::optional<std::string>& value);
  // Claude Code's model list; `announce` false while a welcome is held.
  void apply_cli_models(const nlohmann::json& models, bool announce = true);
  // A model id Claude Code reported as in use.
  void note_resolved(const std::string& model_id);

  // An effort item chosen in the menu (nothing: Default).
  void choose_effort(const std::optional<std::string>& level);
  // The levels the current model takes (every level while not known; empty: none at all).
  std::vector<std::string> supported_efforts() const;
  // Whether the chosen effort is set and the current model takes it.
  bool effort_applies() const;

  // "{level} effort" when the effort applies, else empty.
  std::string effort_phrase() const;
  // The model in use for sentences such as the welcome; never a menu label.
  std::string display_model_name() const;
  // The status bar's mode field: "Mode: {name}".
  std::string mode_field_text() const;
  // The status bar's model field: "Model: {name}", " (last known)", ", {effort phrase}".
  std::string model_field_text() const;

  const std::string& mode() const { return mode_; }
  const std::optional<std::string>& model() const { return model_; }
  const std::optional<std::string>& effort() const { return effort_; }
  const std::vector<ModelOption>& options() const { return options_; }
  const std::optional<std::string>& resolved() const { return resolved_; }
  bool confirmed() const { return confirmed_; }
  // Whether the welcome still owes the one-time note on Auto mode.
  bool auto_notice() const { return auto_notice_; }
  // The note was spoken: it is never owed again, in any window.
  void auto_notice_given();

 private:
  std::string saved_mode() const;
  // The saved mode in settings already read: a known mode, else the default.
  std::string mode_in(const std::optional<nlohmann::json>& settings) const;
  // Makes `mode` current on the menus and the status bar.
  void show_mode(const std::string& mode);
  static std::string mode_now_sentence(const std::string& mode);
  void apply_mode(const std::string& mode);
  void confirm_resolved(const std::string& model_id, bool announce);
  const ModelOption* current_option() const;
  // Saves one choice; a choice that cannot be saved still holds for this window.
  static void save_quietly(std::pair<std::string, nlohmann::json> change);

  ModelMenuView& view_;
  ModelMenuKeys keys_;
  engine::Controls* engine_ = nullptr;
  std::string mode_;
  std::optional<std::string> model_;
  std::optional<std::string> effort_;
  std::vector<ModelOption> options_;
  std::optional<std::string> resolved_;
  bool confirmed_ = false;
  bool auto_notice_ = false;
  bool welcome_held_ = false;
};

}  // namespace vellora
