// An Insert-a-file dialog on a real folder whose searches a test answers, as the window
// answers them with the engine's file suggestions.
#pragma once

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "ui/dialogs/attach_dialog.h"
#include "ui/gui_util.h"
#include "ui/modal_answer.h"

namespace vellora::test {

class AttachFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_path = std::filesystem::temp_directory_path() / ("vellora-attach-" + std::to_string(random()));
    std::filesystem::create_directories(folder_path / "src");
    const auto text = folder_path.u8string();
    folder = std::string(text.begin(), text.end());
  }
  void TearDown() override {
    dialog.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_path, ignored);
  }

  // Makes the dialog; `answer_at_once` answers every search at once with the error a
  // window without an engine gives.
  void make(ui::FilePicker picker = ui::pick_with_open_dialog, bool answer_at_once = false) {
    dialog = std::make_unique<ui::AttachDialog>(
        nullptr, folder,
        [this, answer_at_once](const std::string& query) {
          asks.push_back(query);
          if (answer_at_once) dialog->show(query, {}, "Claude is not running.");
        },
        std::move(picker));
  }
  // Runs the dialog modally with `act` once it is up and its opening search was asked.
  int run(const std::function<void()>& act) {
    ModalAnswer answer([&](wxDialog* shown) {
      if (shown != dialog.get()) return;
      EXPECT_TRUE(pump_until([&] { return !asks.empty(); }));
      act();
    });
    return dialog->ShowModal();
  }
  // The path the dialog gives for a result relative to the folder.
  std::string joined(const std::string& relative) {
    const auto path = (folder_path / relative).make_preferred().u8string();
    return std::string(path.begin(), path.end());
  }
  void type(const std::string& text) { dialog->search->AppendText(wxString::FromUTF8(text)); }
  void press_down() {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_DOWN;
    key.SetEventObject(dialog->search);
    dialog->search->GetEventHandler()->ProcessEvent(key);
  }

  std::filesystem::path folder_path;
  std::string folder;
  std::vector<std::string> asks;
  std::unique_ptr<ui::AttachDialog> dialog;
};

}  // namespace vellora::test
