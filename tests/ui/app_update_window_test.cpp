// The program's own update through the window, end to end: a loopback HTTPS server serves
// a signed index and an installer (a stand-in that records how it was started); F12 offers
// the update, Install downloads and proves it in the dialog, and the window registers its
// restart and hands the proved file to the installer with its switches.
#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/installer_start.h"
#include "selfupdate/https_server.h"
#include "selfupdate/restart.h"
#include "selfupdate/signing.h"
#include "selfupdate/update_phrases.h"
#include "store/paths.h"
#include "text/digest.h"
#include "ui/command_ids.h"
#include "ui/main_frame_fixture.h"
#include "ui/modal_answer.h"
#include "ui/updates/app_update_dialog.h"
#include "ui/updates/frame_app_updates.h"
#include "ui/wx_text.h"
#include "window_logic/main_window/menu_bar.h"

namespace vellora::test {
namespace {

using selfupdate::testing::Reply;
using selfupdate::testing::TestCa;
using selfupdate::testing::TestHttpsServer;

// The machine's own update tools against the loopback server and the test key, as an
// installed copy of 1.0.0.
class LoopbackTools : public ui::SystemAppUpdateTools {
 public:
  LoopbackTools(std::string root, std::string roots_file) : root_(std::move(root)), roots_(std::move(roots_file)) {}
  bool key_configured() override { return true; }
  bool packaged() override { return true; }
  std::string running_version() override { return "1.0.0"; }
  selfupdate::CheckResult check(const std::optional<selfupdate::UpdateVersion>& running,
                                const std::optional<std::string>& skipped) override {
    selfupdate::CheckOptions options;
    options.root = root_;
    options.key_hex = selfupdate::testing::RFC_PUBLIC_1;
    options.fetch = [this](const std::string& url) { return selfupdate::fetch(url, selfupdate::MAX_BYTES, open()); };
    return selfupdate::run(running, skipped, options);
  }
  selfupdate::DownloadResult download(const selfupdate::UpdateIndex& offer, const std::string& folder,
                                      selfupdate::Watcher& watcher) override {
    return selfupdate::download(offer, folder, open(), &watcher);
  }

 private:
  selfupdate::Opener open() {
    return [roots = roots_](const std::string& url, double t) { return selfupdate::opened(url, t, roots); };
  }
  std::string root_, roots_;
};

Reply ok(std::string body) {
  Reply reply;
  reply.body = std::move(body);
  return reply;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(platform::to_path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using AppUpdateWindowTest = MainFrameTest;

TEST_F(AppUpdateWindowTest, F12OffersTheUpdateAndInstallHandsTheProvedFileToTheInstaller) {
  static TestCa ca;
  ca.write_pem(base_ / "test-ca.pem");
  TestHttpsServer server(ca);
  const std::string installer = file_bytes(INSTALLER_STANDIN);
  ASSERT_FALSE(installer.empty());
  const std::string index = R"({"track": "stable", "version": "1.2.0", "url": ")" + server.url("/setup") +
                            R"(", "sha256": ")" + vellora::sha256_hex(installer) +
                            R"(", "notes": "Faster start.", "released": "2026-1-5"})";
  server.route("/root/vellora/stable/index.json", ok(index));
  server.route("/root/vellora/stable/index.json.sig", ok(selfupdate::testing::sign(index)));
  server.route("/setup", ok(installer));
  make_app_update_tools = [&] {
    return std::make_shared<LoopbackTools>(server.url("/root/"), platform::path_string(base_ / "test-ca.pem"));
  };
  open({});

  std::string title, notes;
  bool installed = false;
  const std::string record = platform::path_string(platform::to_path(updates_dir()) / "standin-record.txt");
  ModalAnswer answer([&](wxDialog* dialog) {
    auto* decision = dynamic_cast<ui::AppUpdateDialog*>(dialog);
    ASSERT_NE(decision, nullptr);
    title = ui::utf8(decision->GetTitle());
    notes = ui::utf8(decision->text->GetValue());
    press_button(decision, wxID_OK);
    // The download, the check of the file and every stage line, then the installer.
    installed = pump_until([&] { return std::filesystem::exists(platform::to_path(record)); }, 60);
    decision->EndModal(wxID_CANCEL);
  });
  command(frame, ui::command_id(Command::check_app_update));
  ASSERT_TRUE(pump_until([&] { return answer.shown > 0 && !title.empty(); }, 30));
  ASSERT_TRUE(pump_until([&] { return installed; }, 90)) << "the installer never started";
  EXPECT_EQ(title, selfupdate::confirm_title("1.2.0"));
  EXPECT_NE(notes.find("Faster start."), std::string::npos);
  const std::string seen = file_bytes(record);
  EXPECT_NE(seen.find("arg /VERYSILENT\narg /RESTARTAPPLICATIONS\narg /NORESTART\n"), std::string::npos) << seen;
  const std::string path = platform::path_string(platform::to_path(updates_dir()) / "Vellora-Setup-1.2.0.exe");
  EXPECT_EQ(load_setting(selfupdate::INSTALLING_RECORD), "1.2.0|" + path);
  EXPECT_EQ(platform::registered_restart().rfind("--folder " + folder.str(), 0), 0u) << platform::registered_restart();
  EXPECT_TRUE(said(selfupdate::INSTALLING));
}

}  // namespace
}  // namespace vellora::test
