// The documents are read back by a real RTF reader: LibreOffice's headless converter
// turns them into plain text, which must be the transcript's own text.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chat/rtf.h"
#include "chat/transcript.h"

extern char** environ;

namespace vellora::chat::rtf {
namespace {

namespace fs = std::filesystem;

const Colours PALETTE = {{"text", {30, 30, 30}},
                         {"claude", {0, 90, 160}},
                         {"you", {120, 60, 0}},
                         {"meta", {100, 100, 100}},
                         {"error", {180, 0, 0}}};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs soffice with an argument vector, its own HOME and profile, and waits for it.
int run_soffice(const std::vector<std::string>& args, const fs::path& home) {
  std::vector<std::string> env_strings = {"HOME=" + home.string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                          "LC_ALL=C.UTF-8"};
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env_strings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RtfReadback : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vellora-rtf-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The document converted by LibreOffice to `format`, or "" when it failed.
  std::string convert(const std::string& rtf, const std::string& format, const std::string& ext) {
    const fs::path src = dir_ / "doc.rtf";
    std::ofstream(src, std::ios::binary) << rtf;
    const int rc =
        run_soffice({"soffice", "-env:UserInstallation=file://" + (dir_ / "profile").string(), "--headless",
                     "--norestore", "--convert-to", format, "--outdir", (dir_ / "out").string(), src.string()},
                    dir_ / "home");
    EXPECT_EQ(rc, 0);
    return read_file(dir_ / "out" / ("doc." + ext));
  }

  fs::path dir_;
};

std::string body_text(Transcript& t) {
  std::string s;
  for (const chat::Run& r : t.layout()) s += r.text;
  return s;
}

TEST_F(RtfReadback, LibreOfficeReadsBackTheSameText) {
  Transcript t;
  t.add("You", "Caf\xC3\xA9, na\xC3\xAFve \xE2\x80\x94 {braces} and back\\slash\ttab");
  t.add("Claude",
        "# Heading\nSome **bold**, *italic* and `code` with [a link](https://example.com).\n\n"
        "- item \xF0\x9F\x98\x80 one\n- \xE4\xB8\xAD\xE6\x96\x87 two\n\n```cpp\nint main() { return 0; }\n```\n"
        "\xF0\x9D\x90\x80 math and \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD thumbs");
  t.add("Error", "Something failed: \xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0");
  const std::string expected = body_text(t);
  std::string text = convert(document(t, "Segoe UI", 10.5, PALETTE), "txt:Text (encoded):UTF8", "txt");
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::string unix_text;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) unix_text += text[i];
  EXPECT_EQ(unix_text, expected);
}

TEST_F(RtfReadback, LibreOfficeSeesTheFontsColoursAndStyles) {
  Transcript t;
  t.add("You", "question");
  t.add("Claude", "**strong** and `mono`");
  const std::string html = convert(document(t, "Segoe UI", 12, PALETTE), "html", "html");
  ASSERT_FALSE(html.empty());
  auto has = [&](const std::string& s) { return html.find(s) != std::string::npos; };
  EXPECT_TRUE(has("Consolas")) << html;
  EXPECT_TRUE(has("Segoe UI")) << html;
  EXPECT_TRUE(has("#783c00")) << html;  // the you tone on "You"
  EXPECT_TRUE(has("#005aa0")) << html;  // the claude tone on "Claude"
  EXPECT_TRUE(has("#1e1e1e")) << html;  // ordinary text
  EXPECT_TRUE(has("<b>strong</b>") || has("<b>\nstrong</b>") || has("font-weight: bold")) << html;
}

}  // namespace
}  // namespace vellora::chat::rtf
