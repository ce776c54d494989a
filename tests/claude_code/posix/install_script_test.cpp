// The install script when winget is not there: fetched from a real HTTPS server on
// loopback into the updates folder, logged by its SHA-256 and run from that file; an
// answer of the wrong size or from another host is refused and nothing runs.
#include <gtest/gtest.h>

// Replies are written as partial aggregates: the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "claude_code/standins.h"
#include "selfupdate/https_server.h"
#include "store/paths.h"
#include "text/digest.h"

using namespace vellora;
using namespace vellora::testing;
using selfupdate::testing::Reply;
using selfupdate::testing::TestCa;
using selfupdate::testing::TestHttpsServer;

namespace {

class InstallScript : public StandIns {
 protected:
  void SetUp() override {
    StandIns::SetUp();
    ca.write_pem(root / "test-ca.pem");
    server = std::make_unique<TestHttpsServer>(ca);
  }
  void TearDown() override {
    server.reset();
    StandIns::TearDown();
  }
  InstallSource source(const std::string& path) {
    return {server->url(path), platform::path_string(root / "test-ca.pem")};
  }
  std::filesystem::path saved() const { return platform::to_path(updates_dir()) / "claude-install.sh"; }
  std::string log() const { return slurp(platform::to_path(logs_dir()) / "updates.log"); }

  TestCa ca;
  std::unique_ptr<TestHttpsServer> server;
};

}  // namespace

TEST_F(InstallScript, IsSavedLoggedByItsDigestAndRunFromTheFile) {
  const std::string installed = platform::path_string(root / "profile" / ".local" / "bin" / "claude");
  const std::string body = "mkdir -p '" + platform::path_string(root / "profile" / ".local" / "bin") + "' && cp '" +
                           platform::path_string(standin_program()) + "' '" + installed +
                           "' && echo 'Claude Code successfully installed!'\n";
  server->route("/install.sh", Reply{200, body});
  ActionResult done = install(source("/install.sh"));
  EXPECT_TRUE(done.success) << done.text;
  EXPECT_EQ(done.text, "Claude Code successfully installed!");
  EXPECT_EQ(slurp(saved()), body);
  EXPECT_NE(log().find("SHA-256 " + sha256_hex(body)), std::string::npos) << log();
  EXPECT_TRUE(std::filesystem::exists(platform::to_path(installed)));

  // A script that fails says so in its own words.
  server->route("/install.sh", Reply{200, "echo 'no space left' >&2; exit 3\n"});
  ActionResult failed = install(source("/install.sh"));
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.text, "no space left");
}

TEST_F(InstallScript, AnAnswerOfTheWrongSizeOrFromAnotherHostIsRefused) {
  const std::string marker = platform::path_string(root / "ran");
  const std::string runs = "touch '" + marker + "'\n";
  const std::string too_big(INSTALL_SCRIPT_MAX_BYTES + 1, '#');
  struct Case {
    const char* what;
    Reply reply;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a declared length over the cap", Reply{200, runs, {}, true, std::to_string(INSTALL_SCRIPT_MAX_BYTES + 1)},
       "the server offered 1048577 bytes, more than an install script has"},
      {"an undeclared body over the cap", Reply{200, runs + too_big, {}, false}, "more than an install script has"},
      {"a body shorter than declared", Reply{200, runs, {}, true, std::to_string(runs.size() + 100)}, ""},
      {"a redirect to another host", Reply{302, "", {{"Location", server->url("/elsewhere.sh", true)}}},
       "redirected to another host"},
      {"not found", Reply{404, "missing"}, "HTTP 404"},
  };
  server->route("/elsewhere.sh", Reply{200, runs});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->route("/install.sh", c.reply);
    ActionResult refused = install(source("/install.sh"));
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.text.rfind("The install script could not be downloaded: ", 0), 0u) << refused.text;
    EXPECT_NE(refused.text.find(c.error), std::string::npos) << refused.text;
    EXPECT_FALSE(std::filesystem::exists(platform::to_path(marker))) << "nothing ran";
    EXPECT_FALSE(std::filesystem::exists(saved())) << "nothing was saved";
  }
  // A redirect on the same host is followed.
  server->route("/install.sh", Reply{302, "", {{"Location", server->url("/elsewhere.sh")}}});
  EXPECT_TRUE(install(source("/install.sh")).success);
  EXPECT_TRUE(std::filesystem::exists(platform::to_path(marker)));
}
