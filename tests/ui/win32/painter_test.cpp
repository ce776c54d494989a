// The dark-theme painter on real windows under Wine: controls keep their class and style,
// messages still reach them, nothing is subclassed twice or in the light theme, and the
// pixels a painted control leaves are the palette's where the painting puts them.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/dark_mode.h"
#include "ui/gui_util.h"
#include "ui/native_chrome.h"
#include "ui/win32/menu_bar_messages.h"
#include "ui/win32/picture.h"

using namespace vellora::ui;
using paint::Box;
using paint::Kind;
using vellora::test::MAGENTA;
using vellora::test::Picture;
using vellora::test::pump;
using vellora::test::pump_until;

namespace {
HWND hwnd(wxWindow* w) { return static_cast<HWND>(w->GetHWND()); }

Box client_of(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  return {r.left, r.top, r.right, r.bottom};
}

// What the window paints into its client area when asked to print it.
std::unique_ptr<Picture> print_client(HWND w) {
  Box c = client_of(w);
  auto picture = std::make_unique<Picture>(c.width(), c.height());
  SendMessageW(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(picture->dc()), PRF_CLIENT);
  return picture;
}

// The whole window as it stands on screen, frame included, after it has painted.
std::unique_ptr<Picture> window_picture(HWND w) {
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  pump();
  RECT r{};
  GetWindowRect(w, &r);
  auto picture = std::make_unique<Picture>(r.right - r.left, r.bottom - r.top);
  HDC source = GetWindowDC(w);
  BitBlt(picture->dc(), 0, 0, picture->width(), picture->height(), source, 0, 0, SRCCOPY);
  ReleaseDC(w, source);
  return picture;
}

std::wstring class_name(HWND w) {
  wchar_t name[64] = {};
  GetClassNameW(w, name, 64);
  return name;
}

LONG style(HWND w) { return GetWindowLongW(w, GWL_STYLE); }

void click(HWND w) {
  Box c = client_of(w);
  LPARAM at = MAKELPARAM(c.width() / 2, c.height() / 2);
  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(w, WM_LBUTTONUP, 0, at);
}

// Shows or hides a control's focus rectangles and access-key underlines, as Windows does
// when Alt is pressed or the keyboard is first used.
// Windows hides focus rectangles and access-key underlines until the keyboard is used;
// Wine keeps no such state, so a subclass of the test's own answers for it.
LRESULT CALLBACK cues_hidden(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (m == WM_QUERYUISTATE) return UISF_HIDEFOCUS | UISF_HIDEACCEL;
  return DefSubclassProc(w, m, wp, lp);
}

class CuesHidden {
 public:
  explicit CuesHidden(wxWindow* control) : w_(hwnd(control)) { SetWindowSubclass(w_, cues_hidden, 1, 0); }
  ~CuesHidden() { RemoveWindowSubclass(w_, cues_hidden, 1); }
  CuesHidden(const CuesHidden&) = delete;
  CuesHidden& operator=(const CuesHidden&) = delete;

 private:
  HWND w_;
};

// Whether this system's DrawText leaves out access-key underlines when asked to.
bool system_hides_prefixes() {
  Picture shown(40, 24), hidden(40, 24);
  for (auto* p : {&shown, &hidden}) {
    RECT r{0, 0, 40, 24};
    DrawTextW(p->dc(), L"&W", -1, &r, DT_SINGLELINE | (p == &hidden ? DT_HIDEPREFIX : 0));
  }
  return !shown.same_as(hidden, {0, 0, 40, 24});
}

// A dialog with every kind of control the painter knows, laid out by a sizer.
struct Controls {
  ThemedDialog* dialog;
  wxPanel* panel;
  wxCheckBox* check;
  wxCheckBox* disabled;
  wxCheckBox* unlabelled;
  wxRadioButton* first;
  wxRadioButton* second;
  wxTextCtrl* multi;
  wxTextCtrl* bare;
  wxTextCtrl* single;
  wxNotebook* book;
  wxButton* ok;

  Controls() {
    dialog = new ThemedDialog(nullptr, wxID_ANY, "Painted", wxDefaultPosition, wxSize(520, 520));
    panel = new wxPanel(dialog);
    check = new wxCheckBox(panel, wxID_ANY, "Remember &me");
    disabled = new wxCheckBox(panel, wxID_ANY, "Not now");
    unlabelled = new wxCheckBox(panel, wxID_ANY, "");
    first = new wxRadioButton(panel, wxID_ANY, "First", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    second = new wxRadioButton(panel, wxID_ANY, "Second");
    multi = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 60), wxTE_MULTILINE | wxBORDER_SUNKEN);
    bare = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 40), wxTE_MULTILINE | wxBORDER_NONE);
    single = new wxTextCtrl(panel, wxID_ANY, "");
    book = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 120));
    book->AddPage(new wxPanel(book), "General");
    book->AddPage(new wxPanel(book), "Speech");
    ok = new wxButton(panel, wxID_OK, "OK");
    disabled->SetValue(true);
    disabled->Disable();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{check, disabled, unlabelled, first, second, multi, bare, single, book, ok}) {
      sizer->Add(w, 0, wxEXPAND | wxALL, 4);
    }
    panel->SetSizer(sizer);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    dialog->SetSizer(outer);
    dialog->Layout();
  }
  ~Controls() {
    dialog->Destroy();
    pump();
  }
  std::vector<wxWindow*> all() const {
    return {check, disabled, unlabelled, first, second, multi, bare, single, book, ok};
  }
};

class Painter : public ::testing::Test {
 protected:
  void TearDown() override { set_theme("light"); }
};
}  // namespace

TEST_F(Painter, DarkDialogKeepsItsControlsAndAttachesEachOnce) {
  set_theme("dark");
  Controls c;
  std::map<wxWindow*, std::pair<std::wstring, LONG>> before;
  for (wxWindow* w : c.all()) before[w] = {class_name(hwnd(w)), style(hwnd(w))};
  const std::size_t installed_before = native::subclasses_installed();
  c.dialog->Show();
  pump_until([&] { return c.dialog->IsShown(); });
  pump();

  for (wxWindow* w : c.all()) {
    EXPECT_EQ(class_name(hwnd(w)), before[w].first) << "the class stays the control's own";
    EXPECT_EQ(style(hwnd(w)) & 0xFFFF, before[w].second & 0xFFFF) << w->GetLabel();
  }
  EXPECT_EQ(class_name(hwnd(c.check)), L"Button");
  EXPECT_EQ(style(hwnd(c.check)) & BS_TYPEMASK, BS_CHECKBOX) << "still a check box, never owner-drawn";
  EXPECT_EQ(style(hwnd(c.first)) & BS_TYPEMASK, BS_RADIOBUTTON);
  EXPECT_EQ(SendMessageW(hwnd(c.book), TCM_GETITEMCOUNT, 0, 0), 2) << "still a tab control";

  struct Want {
    wxWindow* window;
    std::optional<Kind> kind;
  } wants[] = {{c.check, Kind::check}, {c.disabled, Kind::check}, {c.unlabelled, Kind::check},
               {c.first, Kind::check}, {c.second, Kind::check},   {c.multi, Kind::edge},
               {c.bare, Kind::edge},   {c.single, std::nullopt},  {c.book, Kind::tabs},
               {c.ok, std::nullopt},   {c.panel, std::nullopt},   {c.dialog, std::nullopt}};
  for (const auto& want : wants) {
    for (Kind kind : {Kind::check, Kind::edge, Kind::tabs, Kind::menu_bar, Kind::status, Kind::popup_menus}) {
      EXPECT_EQ(native::attached(want.window->GetHandle(), kind), want.kind == kind)
          << want.window->GetClassInfo()->GetClassName() << " kind " << static_cast<unsigned>(kind);
    }
  }
  const std::size_t installed = native::subclasses_installed();
  EXPECT_EQ(installed - installed_before, 8u) << "five buttons, two fields, one notebook";
  c.dialog->Hide();
  c.dialog->Show();
  apply(c.dialog);
  pump();
  EXPECT_EQ(native::subclasses_installed(), installed) << "showing again subclasses nothing twice";
}

TEST_F(Painter, MessagesStillReachPaintedControls) {
  set_theme("dark");
  Controls c;
  int toggles = 0;
  c.check->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent&) { ++toggles; });
  c.dialog->Show();
  pump();

  click(hwnd(c.check));
  pump();
  EXPECT_EQ(SendMessageW(hwnd(c.check), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(c.check->GetValue());
  EXPECT_EQ(toggles, 1) << "the toolkit hears the click";
  click(hwnd(c.check));
  pump();
  EXPECT_EQ(SendMessageW(hwnd(c.check), BM_GETCHECK, 0, 0), BST_UNCHECKED);

  c.first->SetValue(true);
  click(hwnd(c.second));
  pump();
  EXPECT_EQ(SendMessageW(hwnd(c.second), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(hwnd(c.first), BM_GETCHECK, 0, 0), BST_UNCHECKED) << "the group still works";

  for (wxTextCtrl* field : {c.multi, c.single}) {
    for (wchar_t ch : std::wstring(L"hi!")) SendMessageW(hwnd(field), WM_CHAR, ch, 1);
    pump();
    EXPECT_EQ(field->GetValue(), "hi!");
  }
  c.book->SetSelection(1);
  pump();
  EXPECT_EQ(SendMessageW(hwnd(c.book), TCM_GETCURSEL, 0, 0), 1);
}

TEST_F(Painter, CheckBoxLabelsArePaintedInThePalette) {
  set_theme("dark");
  Controls c;
  c.check->SetValue(true);
  c.dialog->Show();
  pump();

  auto enabled = print_client(hwnd(c.check));
  const Box all{0, 0, enabled->width(), enabled->height()};
  EXPECT_EQ(enabled->at(enabled->width() - 1, 0), palette::BG) << "the client area is filled first";
  EXPECT_EQ(enabled->count(MAGENTA), 0) << "every pixel is painted";
  EXPECT_GT(enabled->count(palette::TEXT), 0) << "the label is in TEXT";
  EXPECT_EQ(enabled->count(palette::DISABLED_TEXT), 0);

  auto greyed = print_client(hwnd(c.disabled));
  EXPECT_GT(greyed->count(palette::DISABLED_TEXT), 0) << "a disabled label is in DISABLED_TEXT";
  EXPECT_EQ(greyed->count(palette::TEXT), 0);

  // Only the glyph (at most 16 pixels wide at 96 DPI): right of it, only the background.
  auto empty = print_client(hwnd(c.unlabelled));
  const int glyph_end = 20;
  EXPECT_EQ(empty->count(palette::BG, {glyph_end, 0, empty->width(), empty->height()}),
            (empty->width() - glyph_end) * empty->height());

  // The focus rectangle shows around the focused label only while focus cues show.
  c.check->SetFocus();
  pump_until([&] { return SendMessageW(hwnd(c.check), BM_GETSTATE, 0, 0) & BST_FOCUS; });
  std::unique_ptr<Picture> hidden;
  {
    CuesHidden cues(c.check);
    hidden = print_client(hwnd(c.check));
  }
  EXPECT_TRUE(hidden->same_as(*enabled, all)) << "no focus rectangle while focus cues are hidden";
  auto focused = print_client(hwnd(c.check));
  EXPECT_FALSE(focused->same_as(*enabled, all)) << "a focus rectangle around the label";
  EXPECT_EQ(focused->at(focused->width() - 1, 0), palette::BG);
  c.unlabelled->SetFocus();
  pump_until([&] { return SendMessageW(hwnd(c.unlabelled), BM_GETSTATE, 0, 0) & BST_FOCUS; });
  auto empty_focused = print_client(hwnd(c.unlabelled));
  EXPECT_TRUE(empty_focused->same_as(*empty, {glyph_end, 0, empty->width(), empty->height()}))
      << "no focus rectangle without a label";
}

TEST_F(Painter, AChangeOfKeyboardCuesRepaintsPaintedControls) {
  set_theme("dark");
  Controls c;
  c.dialog->Show();
  pump();
  for (wxWindow* w : {static_cast<wxWindow*>(c.check), static_cast<wxWindow*>(c.book)}) {
    UpdateWindow(hwnd(w));
    ASSERT_FALSE(GetUpdateRect(hwnd(w), nullptr, FALSE));
    SendMessageW(hwnd(w), WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), 0);
    EXPECT_TRUE(GetUpdateRect(hwnd(w), nullptr, FALSE)) << "Alt pressed: the control is painted again";
  }
}

TEST_F(Painter, FieldEdgesShowOnlyWhereTheFieldHasAClientEdge) {
  set_theme("dark");
  Controls c;
  c.dialog->Show();
  pump();
  ASSERT_TRUE(GetWindowLongW(hwnd(c.multi), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  ASSERT_FALSE(GetWindowLongW(hwnd(c.bare), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);

  auto edged = window_picture(hwnd(c.multi));
  const int w = edged->width(), h = edged->height();
  for (auto [x, y] : {std::pair{0, 0}, {w - 1, h - 1}, {w / 2, 0}, {0, h / 2}}) {
    EXPECT_EQ(edged->at(x, y), palette::EDGE) << "outer pixel " << x << "," << y;
  }
  for (auto [x, y] : {std::pair{1, 1}, {w - 2, h - 2}, {w / 2, 1}, {1, h / 2}}) {
    EXPECT_EQ(edged->at(x, y), palette::FIELD) << "inner pixel " << x << "," << y;
  }
  auto plain = window_picture(hwnd(c.bare));
  EXPECT_EQ(plain->count(palette::EDGE, {0, 0, plain->width(), 1}), 0) << "no painted edge without a client edge";
}

TEST_F(Painter, NotebookTabsArePaintedWithTheSelectedOneOpenIntoItsPage) {
  set_theme("dark");
  Controls c;
  c.dialog->Show();
  pump();
  HWND tabs = hwnd(c.book);
  ASSERT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
  RECT first{}, second{};
  SendMessageW(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  const Box client = client_of(tabs);
  RECT page{client.left, client.top, client.right, client.bottom};
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
  const int frame_top = page.top - 2;

  auto picture = print_client(tabs);
  EXPECT_EQ(picture->count(MAGENTA), 0);
  EXPECT_EQ(picture->at(second.left + 2, second.top + 2), palette::TAB) << "an unselected tab";
  EXPECT_EQ(picture->at(second.left, (second.top + second.bottom) / 2), palette::EDGE) << "its outline";
  EXPECT_EQ(picture->at(first.left + 2, first.top + 2), palette::BG) << "the selected tab";
  EXPECT_EQ(picture->at(first.left - 2, first.top + 2), palette::EDGE) << "2 pixels wider on the left";
  EXPECT_EQ(picture->at(first.left + 2, first.top - 2), palette::EDGE) << "and 2 taller";
  EXPECT_EQ(picture->at((first.left + first.right) / 2, frame_top), palette::BG) << "open into its page";
  EXPECT_EQ(picture->at((second.left + second.right) / 2, frame_top), palette::EDGE) << "the page frame's top";
  EXPECT_EQ(picture->at(client.left, (frame_top + client.bottom) / 2), palette::EDGE) << "the frame's side";
  EXPECT_EQ(picture->at(client.right - 1, client.bottom - 1), palette::EDGE);
  EXPECT_EQ(picture->at((client.left + client.right) / 2, (frame_top + client.bottom) / 2), palette::BG);
  EXPECT_GT(picture->count(palette::TEXT, {first.left, first.top, first.right, first.bottom}), 0);
  EXPECT_GT(picture->count(palette::TEXT, {second.left, second.top, second.right, second.bottom}), 0);
}

TEST_F(Painter, LightDialogIsLeftToWindows) {
  set_theme("light");
  Controls c;
  const std::size_t installed = native::subclasses_installed();
  c.dialog->Show();
  pump();
  EXPECT_EQ(native::subclasses_installed(), installed) << "nothing is subclassed in the light theme";
  for (wxWindow* w : c.all()) {
    for (Kind kind : {Kind::check, Kind::edge, Kind::tabs}) EXPECT_FALSE(native::attached(w->GetHandle(), kind));
  }
  auto check = print_client(hwnd(c.check));
  EXPECT_NE(check->at(check->width() - 1, 0), palette::BG);
  EXPECT_EQ(check->count(palette::TEXT), 0);
}

TEST_F(Painter, ADestroyedControlIsForgottenAndANewOneAttached) {
  set_theme("dark");
  Controls c;
  c.dialog->Show();
  pump();
  WXWidget old = c.check->GetHandle();
  ASSERT_TRUE(native::attached(old, Kind::check));
  c.check->Destroy();
  pump();
  EXPECT_FALSE(native::attached(old, Kind::check)) << "the register forgets a destroyed window";
  auto* again = new wxCheckBox(c.panel, wxID_ANY, "Again");
  apply(c.dialog);
  EXPECT_TRUE(native::attached(again->GetHandle(), Kind::check));
  EXPECT_GT(print_client(hwnd(again))->count(palette::TEXT), 0);
}

TEST_F(Painter, LiveFieldsTakeTheEdgeHandlerInEitherThemeAndPaintItOnlyInTheDark) {
  set_theme("light");
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Live", wxDefaultPosition, wxSize(400, 300));
  auto* field = new wxTextCtrl(frame, wxID_ANY, "", wxPoint(10, 10), wxSize(200, 80), wxTE_MULTILINE | wxBORDER_SUNKEN);
  auto* button = new wxButton(frame, wxID_ANY, "Send", wxPoint(10, 120));
  frame->Show();
  pump();
  theme_live_controls({field, button});
  EXPECT_TRUE(native::attached(field->GetHandle(), Kind::edge));
  EXPECT_FALSE(native::attached(button->GetHandle(), Kind::edge));
  EXPECT_NE(window_picture(hwnd(field))->at(0, 0), palette::EDGE) << "light: Windows' own edge";
  set_theme("dark");
  theme_live_controls({field, button});
  EXPECT_EQ(window_picture(hwnd(field))->at(0, 0), palette::EDGE);
  set_theme("light");
  theme_live_controls({field, button});
  EXPECT_NE(window_picture(hwnd(field))->at(0, 0), palette::EDGE) << "back to light at once";
  frame->Destroy();
  pump();
}

namespace {
// A frame with a menu bar (its second menu disabled) and a three-part status bar.
struct FrameWithBars {
  wxFrame* frame;
  wxStatusBar* status;

  FrameWithBars() {
    frame = new wxFrame(nullptr, wxID_ANY, "Bars", wxPoint(20, 20), wxSize(640, 420));
    auto* bar = new wxMenuBar();
    auto* file = new wxMenu();
    file->Append(wxID_OPEN, "&Open");
    auto* edit = new wxMenu();
    edit->Append(wxID_COPY, "&Copy");
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    frame->SetMenuBar(bar);
    bar->EnableTop(1, false);
    status = frame->CreateStatusBar(3);
    int widths[] = {200, 200, -1};
    status->SetStatusWidths(3, widths);
    status->SetStatusText("Ready", 0);
    status->SetStatusText("two\tparts", 1);
    frame->Show();
    pump_until([&] { return frame->IsShown(); });
    pump();
  }
  ~FrameWithBars() {
    frame->Destroy();
    pump();
  }
  HWND bar_window() const { return hwnd(status); }
  Box part(int i) const {
    RECT r{};
    SendMessageW(bar_window(), SB_GETRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return {r.left, r.top, r.right, r.bottom};
  }
};

std::wstring part_text(HWND bar, int i) {
  wchar_t text[128] = {};
  SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
  return text;
}

unsigned dpi_of(HWND) {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return static_cast<unsigned>(dpi);
}

// The client area's row just above it, in window coordinates.
Box row_above_client(HWND w) {
  RECT client{}, window{};
  GetClientRect(w, &client);
  MapWindowPoints(w, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  GetWindowRect(w, &window);
  OffsetRect(&client, -window.left, -window.top);
  return {client.left, client.top - 1, client.right, client.top};
}
}  // namespace

TEST_F(Painter, StatusBarStaysPlainTextAndIsPaintedFromIt) {
  set_theme("dark");
  FrameWithBars f;
  theme_frame(f.frame);
  pump();
  HWND bar = f.bar_window();
  EXPECT_TRUE(native::attached(f.frame->GetHandle(), Kind::menu_bar));
  EXPECT_TRUE(native::attached(f.frame->GetHandle(), Kind::popup_menus));
  EXPECT_TRUE(native::attached(bar, Kind::status));
  EXPECT_EQ(class_name(bar), STATUSCLASSNAMEW);
  EXPECT_FALSE(HIWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, 0, 0)) & SBT_OWNERDRAW) << "plain text, never owner-drawn";
  EXPECT_EQ(part_text(bar, 0), L"Ready");
  f.status->SetStatusText("Working", 0);
  EXPECT_EQ(part_text(bar, 0), L"Working") << "the text still reaches the control";
  const std::size_t installed = native::subclasses_installed();
  theme_frame(f.frame);
  EXPECT_EQ(native::subclasses_installed(), installed) << "calling it again attaches nothing twice";

  auto picture = print_client(bar);
  const Box client = client_of(bar);
  const int inset = paint::status_inset(dpi_of(bar));
  EXPECT_EQ(picture->count(palette::EDGE, {0, 0, client.right, 1}), client.width()) << "the top line";
  EXPECT_EQ(picture->count(MAGENTA), 0);
  const Box first = f.part(0), second = f.part(1), last = f.part(2);
  const int middle = (first.top + first.bottom) / 2;
  EXPECT_EQ(picture->at(first.right, middle), palette::EDGE) << "separator after the first part";
  EXPECT_EQ(picture->at(second.right, middle), palette::EDGE) << "separator after the second part";
  EXPECT_EQ(picture->at(first.right, first.top + inset / 2 - 1), palette::BG) << "separators stop short of the top";
  EXPECT_EQ(picture->at(last.right - 40, middle), palette::BG) << "no separator closes the last part";
  EXPECT_GT(picture->count(palette::TEXT, first), 0);
  EXPECT_GT(picture->count(palette::TEXT, second), 0);
  EXPECT_EQ(picture->count(palette::TEXT, {last.left + 1, last.top + 1, last.right, last.bottom}), 0) << "no text";
  EXPECT_EQ(picture->count(palette::TEXT, {first.left, first.top, first.left + inset, first.bottom}), 0)
      << "text starts after the inset";

  ASSERT_TRUE(style(bar) & SBARS_SIZEGRIP);
  const auto dots = paint::grip_dots(client, paint::grip_dot_side(dpi_of(bar)));
  for (const Box& dot : dots) EXPECT_EQ(picture->count(palette::DISABLED_TEXT, dot), dot.width() * dot.height());
  f.frame->Maximize(true);
  pump_until([&] { return IsZoomed(hwnd(f.frame)) != FALSE; });
  pump();
  auto maximised = print_client(bar);
  EXPECT_EQ(maximised->count(palette::DISABLED_TEXT), 0) << "no size grip on a maximised window";

  set_theme("light");
  theme_frame(f.frame);
  pump();
  auto light = print_client(bar);
  EXPECT_LT(light->count(palette::EDGE, {0, 0, client.right, 1}), client.width() / 2) << "Windows' own drawing";
  EXPECT_EQ(light->count(palette::BG), 0);
}

TEST_F(Painter, MenuBarIsPaintedThroughItsDrawingMessages) {
  set_theme("dark");
  FrameWithBars f;
  theme_frame(f.frame);
  pump();
  HWND w = hwnd(f.frame);
  RECT window{};
  GetWindowRect(w, &window);
  MENUBARINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMenuBarInfo(w, OBJID_MENU, 0, &info));
  OffsetRect(&info.rcBar, -window.left, -window.top);
  const Box bar{info.rcBar.left, info.rcBar.top, info.rcBar.right, info.rcBar.bottom};

  auto draw_bar = [&](Picture& into) {
    native::UahMenu menu{GetMenu(w), into.dc(), 0};
    return SendMessageW(w, paint::message::DRAW_MENU_BAR, 0, reinterpret_cast<LPARAM>(&menu));
  };
  Picture whole(window.right - window.left, window.bottom - window.top);
  EXPECT_EQ(draw_bar(whole), 0);
  EXPECT_EQ(whole.count(palette::BG, bar), bar.width() * bar.height()) << "the bar's background";
  EXPECT_EQ(whole.count(palette::BG), bar.width() * bar.height()) << "and nothing outside it";

  auto draw_item = [&](int position, std::uint32_t state) {
    auto picture = std::make_unique<Picture>(90, 24);
    native::UahDrawMenuItem item{};
    item.dis.itemState = state;
    item.dis.hDC = picture->dc();
    item.dis.rcItem = {0, 0, 90, 24};
    item.um = {GetMenu(w), picture->dc(), 0};
    item.position = position;
    EXPECT_EQ(SendMessageW(w, paint::message::DRAW_MENU_BAR_ITEM, 0, reinterpret_cast<LPARAM>(&item)), 0);
    return picture;
  };
  auto plain = draw_item(0, 0);
  EXPECT_EQ(plain->at(1, 1), palette::BG);
  EXPECT_GT(plain->count(palette::TEXT), 0);
  for (std::uint32_t state : {paint::item::HOTLIGHT, paint::item::SELECTED}) {
    auto hot = draw_item(0, state);
    EXPECT_EQ(hot->at(1, 1), palette::HOT) << state;
    EXPECT_GT(hot->count(palette::TEXT), 0);
  }
  auto greyed = draw_item(1, paint::item::GRAYED);
  EXPECT_GT(greyed->count(palette::DISABLED_TEXT), 0) << "a disabled menu's title";
  EXPECT_EQ(greyed->count(palette::TEXT), 0);
  auto underlined = draw_item(0, 0);
  auto no_accel = draw_item(0, paint::item::NO_ACCEL);
  if (system_hides_prefixes()) {
    EXPECT_LT(no_accel->count(palette::TEXT), underlined->count(palette::TEXT)) << "no access-key underline";
  }

  // The row between the bar and the client area, after Windows paints the frame.
  const Box line = row_above_client(w);
  auto framed = window_picture(w);
  EXPECT_EQ(framed->count(palette::BG, line), line.width()) << "the line under the bar";
  SendMessageW(w, WM_NCACTIVATE, FALSE, 0);
  SendMessageW(w, WM_NCACTIVATE, TRUE, 0);
  auto reactivated = window_picture(w);
  EXPECT_EQ(reactivated->count(palette::BG, line), line.width()) << "also after losing and regaining activation";

  set_theme("light");
  theme_frame(f.frame);
  pump();
  Picture light(window.right - window.left, window.bottom - window.top);
  draw_bar(light);
  EXPECT_EQ(light.count(palette::BG), 0) << "light: Windows draws its own bar";
  EXPECT_EQ(light.at(1, 1), MAGENTA);
}

TEST_F(Painter, PopupMenusLoseTheirBackgroundBrushOnlyInTheDark) {
  FrameWithBars f;
  set_theme("light");
  theme_frame(f.frame);
  HWND w = hwnd(f.frame);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 100, L"Copy");
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  auto set_brush = [&] {
    MENUINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIM_BACKGROUND;
    info.hbrBack = white;
    SetMenuInfo(menu, &info);
  };
  auto brush = [&] {
    MENUINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIM_BACKGROUND;
    GetMenuInfo(menu, &info);
    return info.hbrBack;
  };
  set_brush();
  SendMessageW(w, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  EXPECT_EQ(brush(), white) << "light: the toolkit's own background stays";

  set_theme("dark");
  SendMessageW(w, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  EXPECT_EQ(brush(), nullptr) << "dark: taken off as the menu opens";
  set_brush();
  SendMessageW(w, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  EXPECT_EQ(brush(), nullptr) << "and again at every opening";

  // Any other window that opens menus, once asked.
  auto* owner = new wxFrame(nullptr, wxID_ANY, "Owner");
  theme_popup_menus(owner->GetHandle());
  EXPECT_TRUE(native::attached(owner->GetHandle(), Kind::popup_menus));
  set_brush();
  SendMessageW(hwnd(owner), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  EXPECT_EQ(brush(), nullptr);
  owner->Destroy();
  DestroyMenu(menu);
  pump();
}
