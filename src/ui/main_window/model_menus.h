// The Permission mode, Model and Effort submenus of one window: built into the menu the
// window gives them, their radio items, checks, handlers and keys, and the confirmation
// asked before the two risky modes. What they show and do is ModelMenuLogic's.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "window_logic/main_window/model_menus.h"

class wxCommandEvent;
class wxFrame;
class wxMenu;
class wxMenuItem;

namespace vellora::ui {

class ModelMenus : private ModelMenuView {
 public:
  // `announce` speaks a confirmation, `refresh_status_fields` rewrites the window's fields,
  // `after_modal` runs once a confirmation dialog has closed (focus back to the message box).
  ModelMenus(wxFrame* frame, ModelMenuKeys keys, std::function<void(const std::string&)> announce,
             std::function<void()> refresh_status_fields, std::function<void()> after_modal);
  ~ModelMenus() override;
  ModelMenus(const ModelMenus&) = delete;
  ModelMenus& operator=(const ModelMenus&) = delete;

  // Where an alert goes (written under its title and spoken); without one it is spoken.
  void on_alert(std::function<void(const std::string& text, const std::string& title)> alert) {
    alert_ = std::move(alert);
  }

  ModelMenuLogic& logic() { return logic_; }
  const ModelMenuLogic& logic() const { return logic_; }

  // Appends "&Permission mode", "&Model" and "&Effort" to `parent` and binds every item on
  // the frame; `next_mode_id` and `bypass_id` are the ids of Next mode and Toggle Bypass.
  void build(wxMenu* parent, int next_mode_id, int bypass_id);

  // The command id of the item for a mode, a model choice or an effort level (nothing:
  // Default), or -1 when there is none.
  int mode_item(const std::string& mode) const;
  int model_item(const std::optional<std::string>& value) const;
  int effort_item(const std::optional<std::string>& level) const;
  // Marks the radio item of the current mode, model and effort (after an engine is built).
  void sync() override;
  // The built submenus (null before `build`).
  wxMenu* mode_menu() const { return mode_menu_; }
  wxMenu* model_menu() const { return model_menu_; }
  wxMenu* effort_menu() const { return effort_menu_; }
  // The Effort submenu's own item in the parent menu.
  wxMenuItem* effort_entry() const { return effort_entry_; }

 private:
  // ModelMenuView
  bool confirm_mode(const std::string& mode) override;
  void announce(const std::string& text) override;
  void alert(const std::string& text, const std::string& title) override;
  void refresh_status_fields() override;
  void options_replaced() override;
  void update_effort_availability() override;

  void append_model_items();
  void on_item(wxCommandEvent& event);

  wxFrame* frame_;
  std::function<void(const std::string&)> announce_;
  std::function<void(const std::string&, const std::string&)> alert_;
  std::function<void()> refresh_status_fields_;
  std::function<void()> after_modal_;
  ModelMenuLogic logic_;
  wxMenu* mode_menu_ = nullptr;
  wxMenu* model_menu_ = nullptr;
  wxMenu* effort_menu_ = nullptr;
  wxMenuItem* effort_entry_ = nullptr;
  int next_mode_id_ = -1;
  int bypass_id_ = -1;
  std::map<int, std::string> mode_items_;
  std::map<int, std::optional<std::string>> model_items_;
  std::map<int, std::optional<std::string>> effort_items_;
};

}  // namespace vellora::ui
