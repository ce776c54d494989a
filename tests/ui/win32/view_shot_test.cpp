// The conversation view in the Windows build, under Wine: the rich edit loaded with the
// transcript's RTF reads back the transcript's text with its link effects, a picture of the
// window is written into the build folder (view_light.bmp, view_dark.bmp) to look at, and
// every kind of text the view shows reads against its ground as the rich edit drew it.
#include <windows.h>
#include <richedit.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "store/store_fixture.h"
#include "text/text_units.h"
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

// The relative luminance of a colour and the contrast of two, as the accessibility guidelines
// measure them: (lighter + 0.05) / (darker + 0.05).
double luminance(ui::Rgb c) {
  auto linear = [](int channel) {
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}
double contrast(ui::Rgb a, ui::Rgb b) {
  const auto [dark, light] = std::minmax({luminance(a), luminance(b)});
  return (light + 0.05) / (dark + 0.05);
}

std::string hex(ui::Rgb c) {
  char out[8];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", c.red, c.green, c.blue);
  return out;
}

// What the control drew in a box: the commonest colour is the ground, the colour farthest
// from it in contrast is the ink, and `inked` counts the pixels plainly apart from the ground.
struct Drawn {
  ui::Rgb ground{};
  ui::Rgb ink{};
  int inked = 0;
};

// The pixels of the control's client area as it shows them now.
wxImage picture_of(wxWindow* window) {
  window->Update();
  wxClientDC source(window);
  const wxSize size = window->GetClientSize();
  wxBitmap picture(size.x, size.y, 24);
  wxMemoryDC target(picture);
  target.Blit(0, 0, size.x, size.y, &source, 0, 0);
  target.SelectObject(wxNullBitmap);
  return picture.ConvertToImage();
}

// The box the rich edit drew characters [from, to) of one line in: from the first
// character's left to the left of `to`, over the line's height (to the next line's top).
RECT box_of(HWND edit, long from, long to) {
  POINTL start{}, end{}, below{};
  SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&start), from);
  SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&end), to);
  const auto line = SendMessageW(edit, EM_EXLINEFROMCHAR, 0, from);
  const auto next = SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(line + 1), 0);
  SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&below), next);
  return RECT{start.x, start.y, end.x, below.y};
}

Drawn drawn_in(const wxImage& picture, const RECT& box) {
  std::map<std::tuple<int, int, int>, int> counts;
  for (int y = std::max(0L, box.top); y < std::min<long>(box.bottom, picture.GetHeight()); ++y) {
    for (int x = std::max(0L, box.left); x < std::min<long>(box.right, picture.GetWidth()); ++x)
      ++counts[{picture.GetRed(x, y), picture.GetGreen(x, y), picture.GetBlue(x, y)}];
  }
  Drawn out;
  if (counts.empty()) return out;
  auto rgb = [](const std::tuple<int, int, int>& t) {
    return ui::Rgb{static_cast<unsigned char>(std::get<0>(t)), static_cast<unsigned char>(std::get<1>(t)),
                   static_cast<unsigned char>(std::get<2>(t))};
  };
  auto commonest =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  out.ground = rgb(commonest->first);
  double farthest = 1.0;
  out.ink = out.ground;
  for (const auto& [colour, count] : counts) {
    const double c = contrast(rgb(colour), out.ground);
    if (c > 1.5) out.inked += count;
    if (c > farthest) farthest = c, out.ink = rgb(colour);
  }
  return out;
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

// A message longer than a slice goes in a slice at a time, each slice's RTF added at the end,
// whether it is appended or comes in a resumed conversation (which goes in out of view and is
// then shown with the caret at its last message): once drawn it reads back as the
// transcript's text, every link with its link effect, and the message behind it in its place.
TEST_F(ViewShot, ALongMessageDrawnInSlicesReadsBackWhole) {
  std::string reply;
  for (int i = 0; reply.size() < 6 * ui::DRAW_SLICE; ++i) {
    reply += "Line " + std::to_string(i) + " with **bold** words \xC3\xA9\xF0\x9F\x98\x80";
    if (i % 3 == 0)
      reply += " and [page " + std::to_string(i) + "](https://example.com/page/" + std::to_string(i) + ")";
    reply += i % 50 == 49 ? "\n\n- an item\n- `code`\n\n" : "\n";
  }
  for (const bool resumed : {false, true}) {
    SCOPED_TRACE(resumed ? "resumed" : "appended");
    view->clear();
    bool then_ran = false;
    if (resumed) {
      view->append_many({{"Claude", reply}, {"You", "after it"}}, "Conversation resumed.", [&] { then_ran = true; });
    } else {
      view->append("Claude", reply);
      view->append("You", "after it");
    }
    EXPECT_TRUE(view->drawing());
    ASSERT_TRUE(pump_until([&] { return !view->drawing() && (!resumed || then_ran); }, 60));
    const auto caret = view->chat().selection();  // before looking at the effects, which selects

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
    if (resumed) {
      EXPECT_EQ(caret, std::make_pair(you, you));
      EXPECT_FALSE(view->chat().control()->IsFrozen()) << "the rich edit was left without painting";
    }
  }
}

// Every kind of text the view shows, in both themes, as the rich edit drew it: the speaker
// lines of each tone, plain, bold and code text, and a link (which keeps the link effect)
// each reach 4.5:1 between the ink and the ground drawn behind it.
TEST_F(ViewShot, EveryTextReadsAgainstTheGroundDrawnBehindIt) {
  frame->Raise();
  view->append("You", "How do I list files?");
  view->append("Claude", "Use **ls -la** in a `terminal` window. See [the manual](https://example.com/ls) for more.");
  view->append("Claude (tool)", "Bash: ls -la");
  view->append("Error", "Something went wrong.");
  view->append("You", "Thanks.");

  struct Sample {
    std::string what;
    long from, to;
  };
  for (const std::string theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    ui::set_theme(theme);
    view->set_theme(theme);
    ASSERT_TRUE(pump_until([&] { return !view->drawing(); }, 30));
    auto edit = static_cast<HWND>(view->chat().control()->GetHWND());
    view->chat().set_selection(view->chat().length(), view->chat().length());

    // The first stretch of each style on one line, cut short of any link, and each link.
    std::vector<Sample> samples;
    const auto& links = view->model().links();
    chat::Transcript copy = view->model();
    long at = 0;
    for (const auto& run : copy.layout()) {
      const long start = at;
      at += static_cast<long>(chat::utf16_units(run.text));
      const auto seen =
          std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.what == run.style; });
      if (seen != samples.end()) continue;
      const std::string_view first_line = std::string_view(run.text).substr(0, run.text.find('\n'));
      long end = start + static_cast<long>(chat::utf16_units(first_line));
      for (const auto& link : links) {
        if (link.start >= start && link.start < end) end = link.start;
      }
      if (end - start >= 3) samples.push_back({run.style, start, end});
    }
    ASSERT_FALSE(links.empty());
    for (const auto& link : links)
      samples.push_back({"link", static_cast<long>(link.start), static_cast<long>(link.end)});
    std::vector<std::string> styles;
    for (const auto& s : samples) styles.push_back(s.what);
    for (const char* want : {"line:you", "line:claude", "line:meta", "line:error", "bold", "code", "link"})
      EXPECT_NE(std::find(styles.begin(), styles.end(), want), styles.end()) << "no sample of " << want;

    pump(100);
    const wxImage picture = picture_of(view->chat().control());
    for (const auto& s : samples) {
      const RECT box = box_of(edit, s.from, s.to);
      const Drawn d = drawn_in(picture, box);
      EXPECT_GE(d.inked, 5) << s.what << ": nothing drawn in " << box.left << "," << box.top << "-" << box.right << ","
                            << box.bottom;
      EXPECT_GE(contrast(d.ink, d.ground), 4.5)
          << s.what << ": " << hex(d.ink) << " on " << hex(d.ground) << " is " << contrast(d.ink, d.ground) << ":1";
    }
    EXPECT_TRUE(effects_at(edit, links.front().start, links.front().end) & CFE_LINK)
        << "the link keeps the link effect";
    picture.SaveFile(std::string(VELLORA_TEST_BIN_DIR) + "/view_text_" + theme + ".bmp", wxBITMAP_TYPE_BMP);
  }
  ui::set_theme("light");
}
