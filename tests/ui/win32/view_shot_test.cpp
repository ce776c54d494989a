// The conversation view in the Windows build, under Wine: the rich edit loaded with the
// transcript's RTF reads back the transcript's text with its link effects, and a picture of
// the window is written into the build folder (view_light.bmp, view_dark.bmp) to look at.
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "store/store_fixture.h"
#include "ui/dark_mode.h"
#include "ui/gui_util.h"
#include "ui/main_window/native_transcript.h"

using namespace vellora;
using vellora::test::pump;
using vellora::test::pump_until;

namespace {
// A shown frame of 900 x 700 holding a conversation view.
class ViewShot : public vellora::testing::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    frame = new wxFrame(nullptr, wxID_ANY, "Vellora", wxDefaultPosition, wxSize(900, 700));
    view = std::make_unique<ui::NativeTranscript>(
        frame, [](const std::string&) {}, [] {});
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view->widget, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
  }
  void TearDown() override {
    view.reset();
    frame->Destroy();
    pump();
    WorkingFolderTest::TearDown();
  }

  wxFrame* frame = nullptr;
  std::unique_ptr<ui::NativeTranscript> view;
};

void save_picture(wxWindow* window, const std::string& name) {
  window->Update();
  wxClientDC source(window);
  wxSize size = window->GetClientSize();
  wxBitmap picture(size.x, size.y, 24);
  wxMemoryDC target(picture);
  target.Blit(0, 0, size.x, size.y, &source, 0, 0);
  target.SelectObject(wxNullBitmap);
  std::string path = std::string(VELLORA_TEST_BIN_DIR) + "/" + name;
  ASSERT_TRUE(picture.SaveFile(path, wxBITMAP_TYPE_BMP)) << path;
}

DWORD effects_at(HWND edit, long from, long to) {
  CHARRANGE range{from, to};
  SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_LINK | CFM_BOLD;
  SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  return format.dwEffects;
}
}  // namespace

TEST_F(ViewShot, RichEditHoldsTheTranscriptAndIsPictured) {
  frame->Raise();

  view->append("You", "How do I list files? \xF0\x9F\x98\x80");
  view->append("Claude",
               "Use **ls** in a terminal. See [the manual](https://example.com/ls) for more.\n\n"
               "- `ls -l` shows details\n- `ls -a` shows hidden files\n\n```sh\nls -la\n```");
  view->append("Claude (tool)", "Bash: ls -la");
  view->append("Error", "Something went wrong.");

  std::string expected;
  chat::Transcript copy = view->model();
  for (const auto& run : copy.layout()) expected += run.text;
  pump();
  EXPECT_EQ(view->chat().text(), expected) << "the rich edit reads back the transcript's text";
  EXPECT_EQ(view->chat().length(), view->model().length());

  auto edit = static_cast<HWND>(view->chat().control()->GetHWND());
  const auto& link = view->model().links().at(0);
  auto saved = view->chat().selection();
  EXPECT_TRUE(effects_at(edit, link.start, link.end) & CFE_LINK) << "the link carries the link effect";
  EXPECT_FALSE(effects_at(edit, link.end + 1, link.end + 4) & CFE_LINK);
  EXPECT_TRUE(effects_at(edit, 0, 3) & CFE_BOLD) << "speaker lines are bold";
  view->chat().set_selection(saved.first, saved.second);

  pump_until([&] { return frame->IsShown(); });
  pump(200);
  save_picture(frame, "view_light.bmp");

  ui::set_theme("dark");
  view->set_theme("dark");
  EXPECT_EQ(view->chat().text(), expected) << "a redraw loads the same text";
  pump(200);
  save_picture(frame, "view_dark.bmp");
  ui::set_theme("light");
}

// A message longer than a slice goes in a slice at a time, each slice's RTF added at the end:
// once drawn it reads back as the transcript's text, every link with its link effect, and
// the message behind it in its place.
TEST_F(ViewShot, ALongMessageDrawnInSlicesReadsBackWhole) {
  std::string reply;
  for (int i = 0; reply.size() < 6 * ui::DRAW_SLICE; ++i) {
    reply += "Line " + std::to_string(i) + " with **bold** words \xC3\xA9\xF0\x9F\x98\x80";
    if (i % 3 == 0)
      reply += " and [page " + std::to_string(i) + "](https://example.com/page/" + std::to_string(i) + ")";
    reply += i % 50 == 49 ? "\n\n- an item\n- `code`\n\n" : "\n";
  }
  view->append("Claude", reply);
  view->append("You", "after it");
  EXPECT_TRUE(view->drawing());
  ASSERT_TRUE(pump_until([&] { return !view->drawing(); }, 60));

  std::string expected;
  chat::Transcript copy = view->model();
  for (const auto& run : copy.layout()) expected += run.text;
  EXPECT_EQ(view->chat().text(), expected);
  EXPECT_EQ(view->chat().length(), view->model().length());
  auto edit = static_cast<HWND>(view->chat().control()->GetHWND());
  std::size_t without = 0;
  for (const auto& link : view->model().links()) {
    if (!(effects_at(edit, link.start, link.end) & CFE_LINK)) ++without;
  }
  EXPECT_GT(view->model().links().size(), 500u);
  EXPECT_EQ(without, 0u) << "links drawn without the link effect";
  const long you = view->model().placed().back().start;
  EXPECT_TRUE(effects_at(edit, you, you + 3) & CFE_BOLD) << "the next message's speaker line is bold";
}
