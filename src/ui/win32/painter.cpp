// The dark-theme painter: window subclasses that paint what no Windows dark theme draws
// (check box and radio button labels, field edges, notebook tabs, the menu bar and the
// line under it, popup menus' background, the status bar) while every control keeps its
// window class and style, and every message not painted here reaches the control.
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include <wx/window.h>

#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/win32/proc.h"
#include "ui/dark_mode.h"
#include "ui/native_chrome.h"
#include "ui/paint_rules.h"
#include "ui/win32/menu_bar_messages.h"

namespace vellora::ui::native {
namespace {
using paint::Box;
using paint::Kind;
using paint::Route;
using platform::proc;

// A call of the painting that failed; the guard logs it and hands the message on.
class PainterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Box box(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT rect(const Box& b) { return {b.left, b.top, b.right, b.bottom}; }

LONG window_style(HWND w) { return GetWindowLongW(w, GWL_STYLE); }

Box client_box(HWND w) {
  RECT r{};
  if (!GetClientRect(w, &r)) throw PainterError("GetClientRect failed");
  return box(r);
}

void fill(HDC dc, const Box& b, HBRUSH brush) {
  RECT r = rect(b);
  FillRect(dc, &r, brush);
}

void frame(HDC dc, const Box& b, HBRUSH brush) {
  RECT r = rect(b);
  FrameRect(dc, &r, brush);
}

void draw_text(HDC dc, const wchar_t* text, const Box& b, UINT flags) {
  RECT r = rect(b);
  DrawTextW(dc, text, -1, &r, flags);
}

void focus_rect(HDC dc, const Box& b) {
  RECT r = rect(b);
  DrawFocusRect(dc, &r);
}

// Selects the window's own font with a transparent background and the text colour into
// a context for the painting's length, and puts the previous ones back.
class TextScope {
 public:
  TextScope(HDC dc, HWND w, Rgb text) : dc_(dc) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
    if (font) old_font_ = SelectObject(dc, font);
    old_mode_ = SetBkMode(dc, TRANSPARENT);
    old_colour_ = SetTextColor(dc, paint::colorref(text));
  }
  ~TextScope() {
    SetTextColor(dc_, old_colour_);
    SetBkMode(dc_, old_mode_);
    if (old_font_) SelectObject(dc_, old_font_);
  }
  TextScope(const TextScope&) = delete;
  TextScope& operator=(const TextScope&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_font_ = nullptr;
  int old_mode_;
  COLORREF old_colour_;
};

// The window's device context, from its top-left corner, released at the end.
class WindowDc {
 public:
  explicit WindowDc(HWND w) : w_(w), dc_(GetWindowDC(w)) {
    if (!dc_) throw PainterError("GetWindowDC failed");
  }
  ~WindowDc() { ReleaseDC(w_, dc_); }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND w_;
  HDC dc_;
};

std::wstring window_text(HWND w) {
  int length = GetWindowTextLengthW(w);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  int copied = GetWindowTextW(w, text.data(), length + 1);
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

std::uint32_t ui_state(HWND w) { return static_cast<std::uint32_t>(SendMessageW(w, WM_QUERYUISTATE, 0, 0)); }

UINT prefix_flag(std::uint32_t ui) { return (ui & paint::UI_HIDE_ACCEL) ? DT_HIDEPREFIX : 0; }

unsigned window_dpi(HWND w) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static auto get = proc<GetDpiForWindowFn>(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
  if (get) {
    if (UINT dpi = get(w)) return dpi;
  }
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

void redraw_whole(HWND w) { RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME); }

// The menu bar's rectangle in window coordinates, or nothing when the window has none.
std::optional<Box> menu_bar_box(HWND w) {
  MENUBARINFO info{};
  info.cbSize = sizeof info;
  if (!GetMenuBarInfo(w, OBJID_MENU, 0, &info)) return std::nullopt;
  RECT window{};
  if (!GetWindowRect(w, &window)) throw PainterError("GetWindowRect failed");
  OffsetRect(&info.rcBar, -window.left, -window.top);
  return box(info.rcBar);
}

class Painter {
 public:
  static Painter& get() {
    static Painter* painter = new Painter();  // kept until the process ends, brushes and all
    return *painter;
  }

  void attach(HWND w, Kind kind) {
    if (!w || !set_subclass_ || !def_subclass_) return;
    if (kind == Kind::check) SetWindowTheme(w, L"DarkMode_Explorer", nullptr);
    if (!register_.add(reinterpret_cast<std::uintptr_t>(w), kind)) return;
    set_subclass_(w, &Painter::procedure, static_cast<UINT_PTR>(kind), 0);
    ++installed_;
    redraw_whole(w);
  }

  bool attached(HWND w, Kind kind) const { return register_.has(reinterpret_cast<std::uintptr_t>(w), kind); }
  std::size_t installed() const { return installed_; }

 private:
  using SetSubclassFn = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR);
  using RemoveSubclassFn = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR);
  using DefSubclassFn = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);

  Painter()
      : bg_(brush(palette::BG)), edge_(brush(palette::EDGE)), field_(brush(palette::FIELD)), tab_(brush(palette::TAB)),
        hot_(brush(palette::HOT)), grip_(brush(palette::DISABLED_TEXT)) {
    // The version 6 library the toolkit already loaded: loading one by name could bring
    // in version 5, which has no SetWindowSubclass by name.
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl) comctl = LoadLibraryW(L"comctl32.dll");
    set_subclass_ = proc<SetSubclassFn>(comctl, "SetWindowSubclass");
    remove_subclass_ = proc<RemoveSubclassFn>(comctl, "RemoveWindowSubclass");
    def_subclass_ = proc<DefSubclassFn>(comctl, "DefSubclassProc");
  }

  static HBRUSH brush(Rgb c) { return CreateSolidBrush(paint::colorref(c)); }

  static LRESULT CALLBACK procedure(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR) {
    return get().handle(w, m, wp, lp, static_cast<Kind>(id));
  }

  LRESULT pass(HWND w, UINT m, WPARAM wp, LPARAM lp) { return def_subclass_(w, m, wp, lp); }

  // One message, inside the one guard: a failure is logged once and the message then gets
  // default processing, unless it had it already.
  LRESULT handle(HWND w, UINT m, WPARAM wp, LPARAM lp, Kind kind) {
    bool passed = false;
    LRESULT result = 0;
    auto pass_once = [&] {
      passed = true;
      result = pass(w, m, wp, lp);
      return result;
    };
    try {
      switch (paint::route(m, kind, is_dark())) {
        case Route::forget: forget(w, kind); return pass_once();
        case Route::pass: return pass_once();
        case Route::menu_bar: return menu_bar_message(w, m, lp, pass_once);
        case Route::popup_opening: clear_menu_background(reinterpret_cast<HMENU>(wp)); return pass_once();
        case Route::edge_after_default:
          pass_once();
          paint_edge(w);
          return result;
        case Route::paint: {
          PAINTSTRUCT ps{};
          HDC dc = BeginPaint(w, &ps);
          if (!dc) throw PainterError("BeginPaint failed");
          try {
            paint_kind(w, dc, kind);
          } catch (...) {
            EndPaint(w, &ps);
            // The control paints itself instead, over the area this painting took.
            InvalidateRect(w, nullptr, TRUE);
            throw;
          }
          EndPaint(w, &ps);
          return 0;
        }
        case Route::print_client: paint_kind(w, reinterpret_cast<HDC>(wp), kind); return 0;
        case Route::skip_erase: return 1;
        case Route::ui_state_changed:
          pass_once();
          InvalidateRect(w, nullptr, FALSE);
          return result;
        case Route::theme_changed: drop_theme(w); return pass_once();
      }
    } catch (const PainterError& e) {
      log_painter_failure("PainterError", e.what());
    } catch (const std::bad_alloc& e) {
      log_painter_failure("bad_alloc", e.what());
    } catch (const std::exception& e) {
      log_painter_failure("exception", e.what());
    } catch (...) {
      log_painter_failure("unknown", "a failure of unknown kind");
    }
    if (passed) return result;
    try {
      return pass(w, m, wp, lp);
    } catch (...) {
      return 0;
    }
  }

  void forget(HWND w, Kind kind) {
    drop_theme(w);
    register_.forget(reinterpret_cast<std::uintptr_t>(w), kind);
    if (remove_subclass_) remove_subclass_(w, &Painter::procedure, static_cast<UINT_PTR>(kind));
  }

  void drop_theme(HWND w) {
    auto it = themes_.find(w);
    if (it == themes_.end()) return;
    if (it->second) CloseThemeData(it->second);
    themes_.erase(it);
  }

  // The window's button theme, opened once and kept; the window's visual style makes it
  // the dark one.
  HTHEME button_theme(HWND w) {
    if (auto it = themes_.find(w); it != themes_.end()) return it->second;
    using OpenForDpiFn = HTHEME(WINAPI*)(HWND, LPCWSTR, UINT);
    static auto open_for_dpi = proc<OpenForDpiFn>(GetModuleHandleW(L"uxtheme.dll"), "OpenThemeDataForDpi");
    HTHEME theme = open_for_dpi ? open_for_dpi(w, L"Button", window_dpi(w)) : OpenThemeData(w, L"Button");
    if (!theme) throw PainterError("no button theme for the window");
    themes_[w] = theme;
    return theme;
  }

  void paint_kind(HWND w, HDC dc, Kind kind) {
    if (!dc) throw PainterError("no device context to paint in");
    switch (kind) {
      case Kind::tabs: paint_tabs(w, dc); break;
      case Kind::status: paint_status(w, dc); break;
      case Kind::check: paint_check(w, dc); break;
      default: break;
    }
  }

  void paint_check(HWND w, HDC dc) {
    const Box client = client_box(w);
    fill(dc, client, bg_);
    auto check = static_cast<std::uint32_t>(SendMessageW(w, BM_GETCHECK, 0, 0));
    auto state = static_cast<std::uint32_t>(SendMessageW(w, BM_GETSTATE, 0, 0));
    const bool enabled = IsWindowEnabled(w) != FALSE;
    const paint::ButtonLook look =
        paint::button_look(static_cast<std::uint32_t>(window_style(w)), check, state, enabled);
    HTHEME theme = button_theme(w);
    SIZE size{};
    if (FAILED(GetThemePartSize(theme, dc, look.part, look.state, nullptr, TS_DRAW, &size))) {
      throw PainterError("GetThemePartSize failed");
    }
    const Box glyph = paint::glyph_box(client, size.cx, size.cy);
    RECT glyph_rect = rect(glyph);
    if (FAILED(DrawThemeBackground(theme, dc, look.part, look.state, &glyph_rect, nullptr))) {
      throw PainterError("DrawThemeBackground failed");
    }
    const std::wstring text = window_text(w);
    if (text.empty()) return;
    const std::uint32_t ui = ui_state(w);
    const UINT flags = DT_LEFT | DT_VCENTER | DT_SINGLELINE | prefix_flag(ui);
    const Box label = paint::label_box(client, glyph);
    TextScope scope(dc, w, enabled ? palette::TEXT : palette::DISABLED_TEXT);
    draw_text(dc, text.c_str(), label, flags);
    if ((state & paint::button::FOCUS) && !(ui & paint::UI_HIDE_FOCUS)) {
      RECT measured = rect(label);
      DrawTextW(dc, text.c_str(), -1, &measured, flags | DT_CALCRECT);
      focus_rect(dc, paint::label_focus_box(client, label, box(measured)));
    }
  }

  void paint_edge(HWND w) {
    if (!(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) return;
    RECT window{};
    if (!GetWindowRect(w, &window)) throw PainterError("GetWindowRect failed");
    const Box outer{0, 0, window.right - window.left, window.bottom - window.top};
    WindowDc dc(w);
    frame(dc.get(), outer, edge_);
    frame(dc.get(), {outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1}, field_);
  }

  void paint_tabs(HWND w, HDC dc) {
    const Box client = client_box(w);
    fill(dc, client, bg_);
    RECT page = rect(client);
    SendMessageW(w, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    const Box page_frame = paint::page_frame(client, box(page));
    frame(dc, page_frame, edge_);
    const std::uint32_t ui = ui_state(w);
    const UINT flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | prefix_flag(ui);
    TextScope scope(dc, w, palette::TEXT);
    const auto selected = static_cast<int>(SendMessageW(w, TCM_GETCURSEL, 0, 0));
    const auto count = static_cast<int>(SendMessageW(w, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      RECT item{};
      SendMessageW(w, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      Box tab = box(item);
      if (i == selected) tab = paint::selected_tab(tab, page_frame);
      fill(dc, tab, i == selected ? bg_ : tab_);
      frame(dc, tab, edge_);
      if (i == selected) fill(dc, paint::tab_opening(tab, page_frame), bg_);
      wchar_t buffer[256] = {};
      TCITEMW info{};
      info.mask = TCIF_TEXT;
      info.pszText = buffer;
      info.cchTextMax = 256;
      SendMessageW(w, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info));
      draw_text(dc, info.pszText ? info.pszText : buffer, tab, flags);
      if (i == selected && GetFocus() == w && !(ui & paint::UI_HIDE_FOCUS)) focus_rect(dc, paint::tab_focus(tab));
    }
  }

  void paint_status(HWND w, HDC dc) {
    const Box client = client_box(w);
    fill(dc, client, bg_);
    fill(dc, {client.left, client.top, client.right, client.top + 1}, edge_);
    const unsigned dpi = window_dpi(w);
    const int inset = paint::status_inset(dpi);
    {
      TextScope scope(dc, w, palette::TEXT);
      const auto parts = static_cast<int>(SendMessageW(w, SB_GETPARTS, 0, 0));
      for (int i = 0; i < parts; ++i) {
        RECT part_rect{};
        SendMessageW(w, SB_GETRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&part_rect));
        const Box part = box(part_rect);
        auto length = LOWORD(SendMessageW(w, SB_GETTEXTLENGTHW, static_cast<WPARAM>(i), 0));
        if (length != 0) {
          std::wstring raw(static_cast<std::size_t>(length) + 1, L'\0');
          SendMessageW(w, SB_GETTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(raw.data()));
          raw.resize(wcsnlen(raw.c_str(), raw.size()));
          const std::wstring text = paint::part_text(raw);
          draw_text(dc, text.c_str(), {part.left + inset, part.top, part.right - inset, part.bottom},
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        if (i < parts - 1) fill(dc, paint::part_separator(part, inset), edge_);
      }
    }
    if ((window_style(w) & SBARS_SIZEGRIP) && !IsZoomed(GetParent(w))) {
      for (const Box& dot : paint::grip_dots(client, paint::grip_dot_side(dpi))) fill(dc, dot, grip_);
    }
  }

  template <class PassOnce>
  LRESULT menu_bar_message(HWND w, UINT m, LPARAM lp, PassOnce& pass_once) {
    switch (m) {
      case paint::message::DRAW_MENU_BAR: {
        auto* menu = reinterpret_cast<const UahMenu*>(lp);
        if (!menu) throw PainterError("no menu bar drawing data");
        if (auto bar = menu_bar_box(w)) fill(menu->hdc, *bar, bg_);
        return 0;
      }
      case paint::message::DRAW_MENU_BAR_ITEM: {
        auto* item = reinterpret_cast<const UahDrawMenuItem*>(lp);
        if (!item) throw PainterError("no menu bar item drawing data");
        paint_menu_item(*item);
        return 0;
      }
      default: {
        LRESULT result = pass_once();
        paint_line_under_menu(w);
        return result;
      }
    }
  }

  void paint_menu_item(const UahDrawMenuItem& item) {
    wchar_t text[256] = {};
    GetMenuStringW(item.um.hmenu, static_cast<UINT>(item.position), text, 256, MF_BYPOSITION);
    const paint::ItemLook look = paint::menu_item_look(item.dis.itemState);
    HDC dc = item.dis.hDC;
    const Box where = box(item.dis.rcItem);
    fill(dc, where, look.fill == palette::HOT ? hot_ : bg_);
    int old_mode = SetBkMode(dc, TRANSPARENT);
    COLORREF old_colour = SetTextColor(dc, paint::colorref(look.text));
    draw_text(dc, text, where, DT_CENTER | DT_VCENTER | DT_SINGLELINE | (look.hide_prefix ? DT_HIDEPREFIX : 0));
    SetTextColor(dc, old_colour);
    SetBkMode(dc, old_mode);
  }

  void paint_line_under_menu(HWND w) {
    if (!menu_bar_box(w)) return;
    RECT client{};
    RECT window{};
    if (!GetClientRect(w, &client) || !GetWindowRect(w, &window)) throw PainterError("window rectangle unknown");
    MapWindowPoints(w, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    OffsetRect(&client, -window.left, -window.top);
    WindowDc dc(w);
    fill(dc.get(), paint::line_under_menu(box(client)), bg_);
  }

  void clear_menu_background(HMENU menu) {
    MENUINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIM_BACKGROUND;
    info.hbrBack = nullptr;
    if (!SetMenuInfo(menu, &info)) throw PainterError("SetMenuInfo failed");
  }

  HBRUSH bg_, edge_, field_, tab_, hot_, grip_;
  std::map<HWND, HTHEME> themes_;
  paint::Register register_;
  std::size_t installed_ = 0;
  SetSubclassFn set_subclass_ = nullptr;
  RemoveSubclassFn remove_subclass_ = nullptr;
  DefSubclassFn def_subclass_ = nullptr;
};

HWND hwnd_of(wxWindow* window) { return window ? static_cast<HWND>(window->GetHWND()) : nullptr; }
}  // namespace

void attach(wxWindow* window, paint::Kind kind) { Painter::get().attach(hwnd_of(window), kind); }

void attach_handle(WXWidget window, paint::Kind kind) { Painter::get().attach(static_cast<HWND>(window), kind); }

bool attached(WXWidget window, paint::Kind kind) { return Painter::get().attached(static_cast<HWND>(window), kind); }

std::size_t subclasses_installed() { return Painter::get().installed(); }

void redraw(wxWindow* window) {
  if (HWND w = hwnd_of(window)) redraw_whole(w);
}

void redraw_frame(wxWindow* frame) {
  HWND w = hwnd_of(frame);
  if (!w) return;
  DrawMenuBar(w);
  redraw_whole(w);
}

}  // namespace vellora::ui::native
