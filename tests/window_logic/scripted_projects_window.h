// A window for the Projects menu's logic that records what it was asked and answers its
// dialogs from scripted queues.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "projects/project_tools.h"
#include "store/settings.h"
#include "window_logic/main_window/projects_menu.h"

namespace vellora::test {

struct ScriptedWindow : ProjectsSurface {
  std::string folder;
  bool launcher = false;
  std::string launch_failure;  // thrown by launch when not empty
  std::deque<std::optional<std::string>> chosen_folders, typed_names;
  bool open_existing = false;
  bool shows_folders = true;
  std::vector<std::string> launched, restarted, said, chooser_titles, roots_set, shown;
  std::vector<std::pair<std::string, std::string>> notices;  // (speaker, text)
  int existing_questions = 0;

  std::string cwd() const override { return folder; }
  bool is_launcher() const override { return launcher; }
  bool in_background() const override { return false; }
  void show_assistant_here() override { ADD_FAILURE() << "not a window of the background process"; }
  void restart_in(const std::string& where) override { restarted.push_back(where); }
  void launch(const std::string& where) override {
    if (!launch_failure.empty()) throw std::runtime_error(launch_failure);
    launched.push_back(where);
  }
  void notify(const std::string& text, const std::string& speaker) override { notices.emplace_back(speaker, text); }
  void say(const std::string& text) override { said.push_back(text); }
  std::optional<std::string> choose_folder(const std::string& title, const std::string&) override {
    chooser_titles.push_back(title);
    if (chosen_folders.empty()) return std::nullopt;
    auto next = chosen_folders.front();
    chosen_folders.pop_front();
    return next;
  }
  std::optional<std::string> ask_project_name() override {
    if (typed_names.empty()) return std::nullopt;
    auto next = typed_names.front();
    typed_names.pop_front();
    return next;
  }
  bool ask_open_existing(const std::string&) override {
    ++existing_questions;
    return open_existing;
  }
  void set_root(const std::string& root) override {
    roots_set.push_back(root);
    save(PROJECTS_ROOT, root);
  }
  bool show_folder(const std::string& where, std::string& error) override {
    if (!shows_folders) {
      error = "no file manager answered.";
      return false;
    }
    shown.push_back(where);
    return true;
  }
};

}  // namespace vellora::test
