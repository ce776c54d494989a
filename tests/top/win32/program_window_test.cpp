// The program itself in the Windows build, under Wine: vellora.exe started as a real child
// process on a project folder, with fake_claude (copied in as claude.exe) the only Claude
// Code it can find. A prompt put into its message box and sent with the Send button is
// answered in the transcript, a picture of the window is written into the build folder
// (vellora_window.bmp) to look at, and closing the window ends the program cleanly. Then
// the same program on the real Windows Claude Code, running real turns against the loopback
// Messages API stand-in: a reply, a Write allowed and one denied in the approval dialog,
// Stop in the middle of a slow reply, and the close. And the installer the build makes:
// installed silently for this user, the installed program started, then uninstalled.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "claude_code/claude_locator.h"
#include "engine/engine_harness.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/win32/wide.h"
#include "processes/launcher.h"
#include "support/messages_api.h"
#include "ui/command_ids.h"
#include "window_logic/dialogs/app_settings_apply.h"
#include "window_logic/dialogs/settings_pages.h"

using namespace vellora;
using namespace vellora::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* PROMPT = "Say hello";
constexpr const char* REPLY = "Hello from Claude.";

// Polls `done` every 100 ms until it holds or `bound` passes; answers done().
bool wait_until(const std::function<bool()>& done, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

std::wstring class_of(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return name;
}

bool same_class(HWND window, const wchar_t* name) { return lstrcmpiW(class_of(window).c_str(), name) == 0; }

// The visible top-level windows of a process.
std::vector<HWND> top_windows_of(DWORD pid) {
  struct Search {
    DWORD pid;
    std::vector<HWND> found;
  } search{pid, {}};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s->pid && IsWindowVisible(window) && GetParent(window) == nullptr) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Every descendant of `parent` that `wanted` accepts.
std::vector<HWND> children_where(HWND parent, const std::function<bool(HWND)>& wanted) {
  struct Search {
    const std::function<bool(HWND)>* wanted;
    std::vector<HWND> found;
  } search{&wanted, {}};
  EnumChildWindows(
      parent,
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if ((*s->wanted)(window)) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND only_child(HWND parent, const std::function<bool(HWND)>& wanted) {
  auto found = children_where(parent, wanted);
  return found.size() == 1 ? found.front() : nullptr;
}

// A window's text through WM_GETTEXT, which the system carries across processes.
std::string text_of(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &length)) return {};
  std::wstring buffer(length + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG,
                           10000, &got))
    return {};
  buffer.resize(std::min<std::size_t>(got, length));
  return platform::narrow(buffer);
}

// Memory inside the program, for the control messages the system does not carry across
// processes (the status bar's SB_GETTEXTW writes into the caller's buffer).
class RemoteBuffer {
 public:
  RemoteBuffer(DWORD pid, std::size_t size) : size_(size) {
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_) memory_ = VirtualAllocEx(process_, nullptr, size_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (memory_) VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  explicit operator bool() const { return memory_ != nullptr; }
  LPARAM address() const { return reinterpret_cast<LPARAM>(memory_); }
  std::wstring read_wide(std::size_t characters) const {
    std::wstring out(std::min(characters, size_ / sizeof(wchar_t)), L'\0');
    SIZE_T got = 0;
    if (!ReadProcessMemory(process_, memory_, out.data(), out.size() * sizeof(wchar_t), &got)) return {};
    out.resize(got / sizeof(wchar_t));
    return out;
  }

 private:
  std::size_t size_;
  HANDLE process_ = nullptr;
  void* memory_ = nullptr;
};

// The text of the status bar's first field (the state field).
std::string state_field(DWORD pid, HWND status_bar) {
  DWORD_PTR length_and_kind = 0;
  if (!SendMessageTimeoutW(status_bar, SB_GETTEXTLENGTHW, 0, 0, SMTO_ABORTIFHUNG, 10000, &length_and_kind)) return {};
  const std::size_t length = LOWORD(length_and_kind);
  RemoteBuffer buffer(pid, (length + 1) * sizeof(wchar_t));
  if (!buffer) return {};
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(status_bar, SB_GETTEXTW, 0, buffer.address(), SMTO_ABORTIFHUNG, 10000, &got)) return {};
  return platform::narrow(buffer.read_wide(std::min<std::size_t>(LOWORD(got), length)));
}

// The program's main window: its visible top-level window holding a status bar.
struct ProgramWindow {
  HWND frame = nullptr;
  HWND status_bar = nullptr;
  HWND transcript = nullptr;
  HWND message_box = nullptr;
  HWND send_button = nullptr;
};

std::optional<ProgramWindow> find_program_window(DWORD pid) {
  for (HWND top : top_windows_of(pid)) {
    ProgramWindow w;
    w.frame = top;
    w.status_bar = only_child(top, [](HWND c) { return same_class(c, STATUSCLASSNAMEW); });
    if (!w.status_bar) continue;
    w.transcript = only_child(top, [](HWND c) { return same_class(c, L"RICHEDIT50W"); });
    // The message box: the one multi-line plain edit control that takes typing.
    w.message_box = only_child(top, [](HWND c) {
      const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
      return same_class(c, L"Edit") && (style & ES_MULTILINE) && !(style & ES_READONLY);
    });
    w.send_button = only_child(top, [](HWND c) { return same_class(c, L"Button") && text_of(c) == "Send"; });
    return w;
  }
  return std::nullopt;
}

// A picture of the whole window (frame included), as it stands on the screen.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;  // bottom-up rows of 24-bit pixels, each padded to 4 bytes
  std::size_t stride() const { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }
};

std::optional<Picture> picture_of(HWND window) {
  RECT r{};
  if (!GetWindowRect(window, &r)) return std::nullopt;
  Picture p;
  p.width = r.right - r.left;
  p.height = r.bottom - r.top;
  if (p.width <= 0 || p.height <= 0) return std::nullopt;
  // Wine's PrintWindow draws nothing of another process's window; its window DC holds
  // what the window has painted.
  HDC source = GetWindowDC(window);
  if (!source) return std::nullopt;
  HDC memory = CreateCompatibleDC(source);
  HBITMAP bitmap = CreateCompatibleBitmap(source, p.width, p.height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const bool copied = BitBlt(memory, 0, 0, p.width, p.height, source, 0, 0, SRCCOPY) != FALSE;
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = p.width;
  info.bmiHeader.biHeight = p.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  p.bgr.resize(p.stride() * static_cast<std::size_t>(p.height));
  const int rows = copied ? GetDIBits(memory, bitmap, 0, p.height, p.bgr.data(), &info, DIB_RGB_COLORS) : 0;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, source);
  if (rows != p.height) return std::nullopt;
  return p;
}

template <typename T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
T get(const std::string& in, std::size_t at) {
  T value{};
  if (at + sizeof value <= in.size()) std::memcpy(&value, in.data() + at, sizeof value);
  return value;
}

// The picture as a BMP file: file header, info header, pixels.
std::string bmp_file(const Picture& p) {
  constexpr std::uint32_t headers = 14 + 40;
  std::string out;
  put<std::uint16_t>(out, 0x4D42);  // "BM"
  put<std::uint32_t>(out, headers + static_cast<std::uint32_t>(p.bgr.size()));
  put<std::uint32_t>(out, 0);
  put<std::uint32_t>(out, headers);
  put<std::uint32_t>(out, 40);
  put<std::int32_t>(out, p.width);
  put<std::int32_t>(out, p.height);
  put<std::uint16_t>(out, 1);
  put<std::uint16_t>(out, 24);
  put<std::uint32_t>(out, BI_RGB);
  put<std::uint32_t>(out, static_cast<std::uint32_t>(p.bgr.size()));
  put<std::int32_t>(out, 2835);
  put<std::int32_t>(out, 2835);
  put<std::uint32_t>(out, 0);
  put<std::uint32_t>(out, 0);
  out.append(reinterpret_cast<const char*>(p.bgr.data()), p.bgr.size());
  return out;
}

// How many distinct colours the pixels of a 24-bit BMP file hold (0 when it is not one).
std::size_t colours_in_bmp(const std::string& file, int& width, int& height) {
  if (file.size() < 54 || get<std::uint16_t>(file, 0) != 0x4D42) return 0;
  if (get<std::uint32_t>(file, 2) != file.size() || get<std::uint16_t>(file, 28) != 24) return 0;
  width = get<std::int32_t>(file, 18);
  height = get<std::int32_t>(file, 22);
  const std::size_t offset = get<std::uint32_t>(file, 10);
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  if (width <= 0 || height <= 0 || offset + stride * static_cast<std::size_t>(height) > file.size()) return 0;
  std::vector<std::uint32_t> seen;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = offset + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
      const std::uint32_t c = static_cast<std::uint8_t>(file[at]) | static_cast<std::uint8_t>(file[at + 1]) << 8 |
                              static_cast<std::uint8_t>(file[at + 2]) << 16;
      if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
      if (seen.size() > 16) return seen.size();
    }
  }
  return seen.size();
}

bool same_name(const std::string& a, const char* b) {
  return lstrcmpiW(platform::widen(a).c_str(), platform::widen(b).c_str()) == 0;
}

// This process's environment with `changes` in place of the variables of the same names
// (a change with no value removes the variable).
using EnvChanges = std::vector<std::pair<const char*, std::optional<std::string>>>;
platform::Environment environment_with(const EnvChanges& changes) {
  platform::Environment env;
  for (auto& [name, value] : platform::all_env_vars()) {
    const bool changed =
        std::any_of(changes.begin(), changes.end(), [&](const auto& c) { return same_name(name, c.first); });
    if (!changed) env.emplace_back(name, value);
  }
  for (const auto& [name, value] : changes) {
    if (value) env.emplace_back(name, *value);
  }
  return env;
}

// What a child writes to one of its pipes, read on a thread of its own.
class PipeDrain {
 public:
  PipeDrain(platform::ChildProcess& child, bool errors)
      : thread_([this, &child, errors] {
          char buffer[4096];
          for (;;) {
            const std::size_t n =
                errors ? child.read_stderr(buffer, sizeof buffer) : child.read_stdout(buffer, sizeof buffer);
            if (n == 0) return;
            std::lock_guard lock(mutex_);
            text_.append(buffer, n);
          }
        }) {}
  ~PipeDrain() { thread_.join(); }
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
  std::thread thread_;
};

// The started program: ended at once if the test leaves before it has exited.
class RunningProgram {
 public:
  explicit RunningProgram(std::unique_ptr<platform::ChildProcess> child)
      : child_(std::move(child)), out_(*child_, false), err_(*child_, true) {}
  ~RunningProgram() {
    if (!child_->exit_code()) {
      child_->kill();
      child_->wait_for(30s);
    }
    child_->cancel_reads();
  }
  platform::ChildProcess& process() { return *child_; }
  DWORD pid() const { return static_cast<DWORD>(child_->pid()); }
  std::string output() const { return "stdout: " + out_.text() + "\nstderr: " + err_.text(); }

 private:
  std::unique_ptr<platform::ChildProcess> child_;
  PipeDrain out_;
  PipeDrain err_;
};

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file under a folder with its contents, for a failure's message.
std::string files_under(const std::filesystem::path& folder) {
  std::string out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    out += "--- " + platform::path_string(entry.path()) + "\n" + read_whole(entry.path()) + "\n";
  }
  return out;
}

// Starts `program` (the built vellora.exe unless told) on `project`, in `profile` as its
// working folder, with this process's environment changed by `changes`.
platform::SpawnResult start_program(const std::filesystem::path& project, const std::filesystem::path& profile,
                                    const EnvChanges& changes, const std::filesystem::path& program = VELLORA_PROGRAM) {
  platform::SpawnOptions start;
  start.argv = {platform::path_string(std::filesystem::absolute(program)), "--folder", platform::path_string(project)};
  start.cwd = platform::path_string(profile);
  start.env = environment_with(changes);
  return platform::spawn(start);
}

// The real Windows Claude Code that scripts/deps installs, as Wine reaches it; "" when it
// is not there.
std::string windows_claude() {
  const auto deps = platform::env_var("VELLORA_DEPS");
  std::string path = "Z:" + (deps && !deps->empty() ? *deps : std::string("/opt/vellora-deps")) +
                     "/claude-code/node_modules/@anthropic-ai/claude-code-win32-x64/claude.exe";
  std::replace(path.begin(), path.end(), '/', '\\');
  return std::filesystem::exists(path) ? path : std::string();
}

// Puts `text` into the message box and presses Send.
void send_prompt(const ProgramWindow& window, const std::string& text) {
  const std::wstring wide = platform::widen(text);
  DWORD_PTR ignored = 0;
  ASSERT_TRUE(SendMessageTimeoutW(window.message_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                                  SMTO_ABORTIFHUNG, 10000, &ignored));
  ASSERT_TRUE(PostMessageW(window.send_button, BM_CLICK, 0, 0));
}

// A dialog of the program over its window: its first line of text and its buttons by id.
struct Dialog {
  HWND window = nullptr;
  std::string first_line;
  HWND button(int id) const {
    return only_child(window, [id](HWND c) { return same_class(c, L"Button") && GetDlgCtrlID(c) == id; });
  }
};

std::optional<Dialog> dialog_of(DWORD pid, HWND frame) {
  // A dialog is owned by the frame, so it is a top-level window with a parent of sorts.
  struct Search {
    DWORD pid;
    HWND frame;
    std::vector<HWND> found;
  } search{pid, frame, {}};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s->pid && window != s->frame && IsWindowVisible(window) &&
            GetWindow(window, GW_OWNER) == s->frame) {
          s->found.push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  for (HWND top : search.found) {
    Dialog d{top, {}};
    for (HWND text :
         children_where(top, [](HWND c) { return same_class(c, L"Edit") || same_class(c, L"RICHEDIT50W"); })) {
      const std::string all = text_of(text);
      if (!all.empty()) {
        d.first_line = all.substr(0, all.find_first_of("\r\n"));
        break;
      }
    }
    return d;
  }
  return std::nullopt;
}

// The settings of a program set up already and checked today, so that the window opens
// straight on its conversation, at its own size rather than maximised.
// `more` adds settings of the test's own.
void write_settings(const std::filesystem::path& local_app_data, const std::filesystem::path& project,
                    const json& more = json::object()) {
  std::filesystem::create_directories(local_app_data / "Vellora");
  json settings{{"window_maximised", false},
                {"onboarding_complete", true},
                {"projects_root", platform::path_string(project)},
                {"last_update_check", static_cast<long long>(std::time(nullptr))}};
  settings.update(more);
  std::ofstream(local_app_data / "Vellora" / "settings.json", std::ios::binary) << settings.dump();
}

// Chooses a command of the window's menu bar as the menu does: a WM_COMMAND with the
// item's identifier. The identifiers come from the program's own table, since the test
// cannot read another process's menus.
void choose_from_menu(HWND frame, Command command) {
  ASSERT_TRUE(PostMessageW(frame, WM_COMMAND, MAKEWPARAM(ui::command_id(command), 0), 0));
}

}  // namespace

// vellora.exe started on a project folder whose only Claude Code is fake_claude playing
// `steps`, in a working folder and profile of its own, and its window found once Ready.
class ProgramOnFakeClaude : public ::testing::Test {
 protected:
  void start(const std::vector<json>& steps, const json& settings = json::object()) {
    for (const auto& folder : {project, local_app_data, profile, bin}) std::filesystem::create_directories(folder);
    write_scenario(project, steps);
    // The window opens at its own size rather than maximised: its state field is then only
    // as wide as the fixed fields leave it, and must still hold its whole text.
    write_settings(local_app_data, project, settings);
    // The only Claude Code the program can find: fake_claude under the name the locator takes.
    const auto claude = bin / claude_exe_name();
    std::filesystem::copy_file(fake_claude_path(), claude);
    ASSERT_GE(std::filesystem::file_size(claude), MIN_EXE_BYTES) << "the locator would not take the copy";

    // A profile and working folder of its own, so that no Claude Code in the machine user's
    // folders is found, and the bin folder first on PATH.
    platform::SpawnResult spawned =
        start_program(project, profile,
                      {{"PATH", platform::path_string(bin) + ";" + platform::env_var("PATH").value_or("")},
                       {"LOCALAPPDATA", platform::path_string(local_app_data)},
                       {"USERPROFILE", platform::path_string(profile)},
                       {"CLAUDE_START_DIR", std::nullopt},
                       {REMOTE_CONTROL_ENV, std::nullopt}},
                      program_file);
    ASSERT_TRUE(spawned) << spawned.message;
    program = std::make_unique<RunningProgram>(std::move(spawned.process));
    pid = program->pid();

    ASSERT_TRUE(wait_until([&] { return (window = find_program_window(pid)).has_value(); }, 90s)) << program->output();
    ASSERT_NE(window->transcript, nullptr) << "one rich edit holds the transcript";
    ASSERT_NE(window->message_box, nullptr) << "one multi-line edit is the message box";
    ASSERT_NE(window->send_button, nullptr) << "one button reads Send";

    std::string state;
    ASSERT_TRUE(wait_until([&] { return (state = state_field(pid, window->status_bar)) == "Ready"; }, 90s))
        << "state field: " << state << "\n"
        << program->output() << files_under(local_app_data);
  }
  // Closes the window and expects the program to end with 0.
  void close_and_expect_the_end() {
    ASSERT_TRUE(PostMessageW(window->frame, WM_CLOSE, 0, 0));
    const std::optional<int> status = program->process().wait_for(30s);
    ASSERT_TRUE(status.has_value()) << "the program is still running 30 s after its window was asked to close ("
                                    << (IsWindow(window->frame) ? "the window is still there" : "the window is gone")
                                    << ")\n"
                                    << program->output() << files_under(local_app_data);
    EXPECT_EQ(*status, 0) << program->output();
  }

  // The program started: the built one, or the one an installer put on disk.
  std::filesystem::path program_file = VELLORA_PROGRAM;
  TempFolder root;
  const std::filesystem::path project = root.path() / "project";
  const std::filesystem::path local_app_data = root.path() / "local";
  const std::filesystem::path profile = root.path() / "profile";
  const std::filesystem::path bin = root.path() / "bin";
  std::unique_ptr<RunningProgram> program;
  DWORD pid = 0;
  std::optional<ProgramWindow> window;
};

TEST_F(ProgramOnFakeClaude, APromptSentFromTheWindowIsAnsweredAndTheProgramEndsOnClose) {
  start({handshake(),
         {{"expect", "user"}, {"echo", "11111111-2222-3333-4444-555555555555"}},
         assistant("Hello from **Claude**. Try `ls -la`."),
         {{"send",
           {{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"terminal_reason", "completed"}}}}});
  if (HasFatalFailure()) return;
  std::string state;

  // Typed into the message box and sent with the Send button.
  const std::wstring prompt = platform::widen(PROMPT);
  DWORD_PTR ignored = 0;
  ASSERT_TRUE(SendMessageTimeoutW(window->message_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(prompt.c_str()),
                                  SMTO_ABORTIFHUNG, 10000, &ignored));
  ASSERT_EQ(text_of(window->message_box), PROMPT);
  ASSERT_TRUE(SendMessageTimeoutW(window->send_button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 30000, &ignored));

  std::string transcript;
  ASSERT_TRUE(
      wait_until([&] { return (transcript = text_of(window->transcript)).find(REPLY) != std::string::npos; }, 60s))
      << "transcript: " << transcript << "\nstate field: " << state_field(pid, window->status_bar);
  EXPECT_NE(transcript.find(PROMPT), std::string::npos) << transcript;
  EXPECT_TRUE(text_of(window->message_box).empty()) << "the message box is emptied once sent";
  ASSERT_TRUE(wait_until([&] { return (state = state_field(pid, window->status_bar)) == "Ready"; }, 60s))
      << "state field: " << state;

  // The picture, once the window has painted what it holds; the file read back.
  std::optional<Picture> picture;
  ASSERT_TRUE(wait_until(
      [&] {
        int w = 0, h = 0;
        return (picture = picture_of(window->frame)) && colours_in_bmp(bmp_file(*picture), w, h) > 1;
      },
      30s))
      << "the window's picture stays one colour";
  const auto picture_path = std::filesystem::path(VELLORA_TEST_BIN_DIR) / "vellora_window.bmp";
  {
    std::ofstream out(picture_path, std::ios::binary | std::ios::trunc);
    out << bmp_file(*picture);
    ASSERT_TRUE(out.good()) << picture_path;
  }
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(window->frame, &rect));
  int width = 0, height = 0;
  EXPECT_GT(colours_in_bmp(read_whole(picture_path), width, height), 1u) << "a BMP file, not all one colour";
  EXPECT_EQ(width, rect.right - rect.left);
  EXPECT_EQ(height, rect.bottom - rect.top);

  // Closing the window ends the program.
  close_and_expect_the_end();

  bool prompt_received = false;
  for (const auto& line : received(project)) {
    if (line.value("type", "") == "user" && line.dump().find(PROMPT) != std::string::npos) prompt_received = true;
  }
  EXPECT_TRUE(prompt_received) << read_whole(project / "received.jsonl");
}

// The real menu bar of vellora.exe: the Claude menu's Stop, chosen during a reply, reaches
// Claude Code as an interrupt; the Tools menu's App settings opens its dialog over the
// window, showing the saved settings, and Cancel closes it; the window then takes the next
// prompt as before.
TEST_F(ProgramOnFakeClaude, AMenuCommandRunsAndAMenuItemOpensItsDialog) {
  start(
      {handshake(),
       {{"expect", "user"}, {"echo", "11111111-2222-3333-4444-555555555555"}},
       assistant("Working on it."),
       {{"expect", "control_request"}, {"subtype", "interrupt"}},
       {{"reply", json::object()}},
       {{"send",
         {{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"terminal_reason", "aborted_streaming"}}}},
       {{"expect", "user"}, {"echo", "66666666-7777-8888-9999-000000000000"}},
       assistant("Still here."),
       {{"send", {{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"terminal_reason", "completed"}}}}},
      {{"speak_responses", false}});
  if (HasFatalFailure()) return;
  std::string state;
  const auto ready = [&] { return (state = state_field(pid, window->status_bar)) == "Ready"; };
  const auto shows = [&](const std::string& words) {
    return text_of(window->transcript).find(words) != std::string::npos;
  };

  send_prompt(*window, PROMPT);
  ASSERT_TRUE(wait_until([&] { return shows("Working on it."); }, 60s)) << text_of(window->transcript);
  ASSERT_NE(state_field(pid, window->status_bar), "Ready") << "the turn is still running";
  choose_from_menu(window->frame, Command::stop);
  const auto interrupted = [&] {
    for (const auto& line : received(project)) {
      if (line.value("type", "") == "control_request" && line["request"].value("subtype", "") == "interrupt")
        return true;
    }
    return false;
  };
  EXPECT_TRUE(wait_until(interrupted, 30s)) << read_whole(project / "received.jsonl");
  ASSERT_TRUE(wait_until(ready, 30s)) << "state field: " << state;

  choose_from_menu(window->frame, Command::app_settings);
  std::optional<Dialog> dialog;
  ASSERT_TRUE(wait_until([&] { return (dialog = dialog_of(pid, window->frame)).has_value(); }, 60s))
      << program->output();
  EXPECT_EQ(text_of(dialog->window), "App settings");
  EXPECT_FALSE(IsWindowEnabled(window->frame)) << "the dialog is modal";
  // The first switch of its first page shows the saved setting.
  const std::string label = settings_pages::label(SPEAK_RESPONSES);
  HWND speak = only_child(dialog->window, [&](HWND c) { return same_class(c, L"Button") && text_of(c) == label; });
  ASSERT_NE(speak, nullptr) << "no check box reads " << label;
  EXPECT_EQ(SendMessageW(speak, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  HWND cancel = dialog->button(5101);  // wxID_CANCEL
  ASSERT_NE(cancel, nullptr) << "the dialog has its Cancel button";
  EXPECT_EQ(text_of(cancel), "&Cancel");
  ASSERT_TRUE(PostMessageW(cancel, BM_CLICK, 0, 0));
  ASSERT_TRUE(wait_until([&] { return !IsWindow(dialog->window) || !IsWindowVisible(dialog->window); }, 30s));
  EXPECT_TRUE(wait_until([&] { return IsWindowEnabled(window->frame) != FALSE; }, 30s));

  // The window is back and works: a prompt is answered.
  send_prompt(*window, "Are you there?");
  ASSERT_TRUE(wait_until([&] { return shows("Still here."); }, 60s)) << text_of(window->transcript);
  EXPECT_TRUE(shows("Are you there?"));
  ASSERT_TRUE(wait_until(ready, 30s)) << "state field: " << state;

  close_and_expect_the_end();
}

namespace {

// A folder the shell knows, as the installer reads it (not from the environment).
std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) folder = path;
  CoTaskMemFree(path);
  return folder;
}

// Runs a program to its end; its exit code, or nothing when it could not start or is still
// running after `bound`.
std::optional<int> run_to_end(const std::vector<std::string>& argv, std::chrono::seconds bound) {
  platform::SpawnOptions options;
  options.argv = argv;
  platform::SpawnResult spawned = platform::spawn(options);
  if (!spawned) return std::nullopt;
  std::optional<int> status = spawned.process->wait_for(bound);
  if (!status) spawned.process->kill();
  spawned.process->cancel_reads();
  return status;
}

// The installer's entry in the current user's list of installed programs.
bool listed_for_this_user() {
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExW(
      HKEY_CURRENT_USER,
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{BAAC179F-A687-45DB-A830-D2AB1C80E278}_is1", 0,
      KEY_READ, &key);
  if (opened != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

constexpr const char* SILENT_SWITCHES[] = {"/VERYSILENT", "/RESTARTAPPLICATIONS", "/NORESTART"};

}  // namespace

// The installer the build made, run with the switches the program's own update passes:
// it installs for this user only, without elevation, a copy that starts and knows itself
// installed; the uninstaller then takes the program away and leaves the user's settings.
class InstalledProgram : public ProgramOnFakeClaude {
 protected:
  const std::filesystem::path install_folder = known_folder(FOLDERID_LocalAppData) / "Programs" / "Vellora";
  const std::filesystem::path installed = install_folder / "vellora.exe";
  const std::filesystem::path uninstaller = install_folder / "unins000.exe";

  // Runs the uninstaller silently; answers once the program's folder is gone, the
  // uninstaller's own files last. The uninstaller hands its work to a copy of itself and
  // ends before that copy has finished.
  bool uninstall() {
    const std::optional<int> status =
        run_to_end({platform::path_string(uninstaller), "/VERYSILENT", "/NORESTART"}, 120s);
    if (!status || *status != 0) return false;
    return wait_until([&] { return !std::filesystem::exists(install_folder) && !listed_for_this_user(); }, 120s);
  }
};

TEST_F(InstalledProgram, ASilentInstallForThisUserStartsAndTheUninstallLeavesTheSettings) {
  ASSERT_FALSE(install_folder.empty()) << "the shell names no local application-data folder";
  // What an earlier run of this test left behind goes first, so that the install is this one's.
  if (std::filesystem::exists(install_folder) && !uninstall()) {
    std::error_code ignored;
    std::filesystem::remove_all(install_folder, ignored);
  }
  ASSERT_FALSE(std::filesystem::exists(installed)) << "an earlier install stays";

  std::vector<std::string> argv = {platform::path_string(std::filesystem::path(VELLORA_SETUP))};
  argv.insert(argv.end(), std::begin(SILENT_SWITCHES), std::end(SILENT_SWITCHES));
  const std::filesystem::path setup_log = root.path() / "setup.log";
  argv.push_back("/LOG=" + platform::path_string(setup_log));
  const std::optional<int> status = run_to_end(argv, 180s);
  ASSERT_TRUE(status.has_value()) << "the installer did not end";
  ASSERT_EQ(*status, 0) << "the installer failed";

  // The natural voice's ONNX Runtime and espeak-ng's data beside the program; the Visual C++
  // runtime ONNX Runtime needs is found on the system (Wine has its own), so nothing is
  // downloaded.
  const std::filesystem::path built = std::filesystem::path(VELLORA_PROGRAM).parent_path();
  EXPECT_EQ(read_whole(install_folder / "onnxruntime.dll"), read_whole(built / "onnxruntime.dll"));
  EXPECT_EQ(read_whole(install_folder / "espeak-ng-data" / "phontab"),
            read_whole(built / "espeak-ng-data" / "phontab"));
  EXPECT_TRUE(std::filesystem::exists(install_folder / "espeak-ng-data" / "en_dict"));
  const std::string log = read_whole(setup_log);
  EXPECT_NE(log.find("Visual C++ runtime: present"), std::string::npos) << log;
  EXPECT_EQ(log.find("Visual C++ runtime: missing"), std::string::npos) << log;

  // The program, its build stamp and the uninstaller, in this user's own programs folder,
  // and listed as installed for this user.
  EXPECT_EQ(read_whole(installed), read_whole(VELLORA_PROGRAM)) << "the installed program is not the built one";
  const json stamp = json::parse(read_whole(install_folder / "build_info.json"), nullptr, false);
  ASSERT_TRUE(stamp.is_object()) << read_whole(install_folder / "build_info.json");
  EXPECT_TRUE(stamp.contains("BUILD_DATE") && stamp["BUILD_DATE"].is_string()) << stamp.dump();
  EXPECT_TRUE(std::filesystem::exists(uninstaller));
  EXPECT_TRUE(listed_for_this_user());

  // The installed program starts, shows its window, and ends when it is closed.
  program_file = installed;
  start({handshake()});
  if (HasFatalFailure()) return;
  close_and_expect_the_end();

  // The user's settings, where the program keeps them, outlive the uninstall.
  const std::filesystem::path settings = known_folder(FOLDERID_LocalAppData) / "Vellora" / "settings.json";
  const bool made_here = !std::filesystem::exists(settings);
  if (made_here) {
    std::filesystem::create_directories(settings.parent_path());
    std::ofstream(settings, std::ios::binary) << "{}";
  }
  ASSERT_TRUE(uninstall()) << "the uninstaller did not remove the program";
  EXPECT_FALSE(std::filesystem::exists(install_folder / "build_info.json"));
  EXPECT_TRUE(std::filesystem::exists(settings)) << "the uninstaller removed the user's settings";
  if (made_here) std::filesystem::remove(settings);
}

TEST(ProgramWindow, RealTurnsOnTheRealWindowsClaudeCode) {
  const std::string claude = windows_claude();
  if (claude.empty()) GTEST_SKIP() << "the Windows Claude Code is not installed (scripts/deps installs it)";
  constexpr int ALLOW = 5100, DENY = 5101;  // wxID_OK and wxID_CANCEL
  MessagesApi api;
  TempFolder root;
  const auto project = root.path() / "project";
  const auto local_app_data = root.path() / "local";
  const auto profile = root.path() / "profile";
  for (const auto& folder : {project, local_app_data, profile}) std::filesystem::create_directories(folder);
  write_settings(local_app_data, project);
  const auto allowed = project / "allowed.txt", refused = project / "refused.txt";
  api.on_prompt("Greet me", ApiAnswer::text("Hello from the real Claude Code."));
  api.on_prompt("Write two files",
                ApiAnswer::text("Writing them.")
                    .then_tool_use("Write", {{"file_path", platform::path_string(allowed)}, {"content", "yes\n"}}));
  api.on_tool_result(
      ApiAnswer::tool_use("Write", {{"file_path", platform::path_string(refused)}, {"content", "no\n"}}));
  api.on_tool_result(ApiAnswer::text("One written, one refused."));
  api.on_prompt("Go slowly", ApiAnswer::text(std::string(3000, 'z')).slowly(40ms));

  EnvChanges changes = {
      {"PATH", std::filesystem::path(claude).parent_path().string() + ";" + platform::env_var("PATH").value_or("")},
      {"LOCALAPPDATA", platform::path_string(local_app_data)},
      {"CLAUDE_START_DIR", std::nullopt},
      {REMOTE_CONTROL_ENV, std::nullopt}};
  std::vector<std::pair<std::string, std::string>> claude_vars = claude_env(api, platform::path_string(profile));
  for (const auto& [name, value] : claude_vars) changes.emplace_back(name.c_str(), value);
  platform::SpawnResult spawned = start_program(project, profile, changes);
  ASSERT_TRUE(spawned) << spawned.message;
  RunningProgram program(std::move(spawned.process));
  const DWORD pid = program.pid();

  std::optional<ProgramWindow> window;
  ASSERT_TRUE(wait_until([&] { return (window = find_program_window(pid)).has_value(); }, 90s)) << program.output();
  std::string state;
  const auto ready = [&] { return (state = state_field(pid, window->status_bar)) == "Ready"; };
  const auto shows = [&](const std::string& words) {
    return text_of(window->transcript).find(words) != std::string::npos;
  };
  ASSERT_TRUE(wait_until(ready, 120s)) << "state field: " << state << "\n" << program.output();

  send_prompt(*window, "Greet me");
  ASSERT_TRUE(wait_until([&] { return shows("Hello from the real Claude Code."); }, 90s))
      << text_of(window->transcript) << "\n"
      << program.output();
  EXPECT_TRUE(shows("Greet me"));
  ASSERT_TRUE(wait_until(ready, 30s)) << state;

  // The first Write is allowed in the approval dialog, the second denied.
  send_prompt(*window, "Write two files");
  std::vector<std::string> first_lines;
  ASSERT_TRUE(wait_until(
      [&] {
        if (auto d = dialog_of(pid, window->frame); d && d->button(ALLOW) && d->button(DENY)) {
          first_lines.push_back(d->first_line);
          PostMessageW(d->button(first_lines.size() == 1 ? ALLOW : DENY), BM_CLICK, 0, 0);
          wait_until([&] { return !IsWindow(d->window) || !IsWindowVisible(d->window); }, 10s);
        }
        return shows("One written, one refused.");
      },
      120s))
      << text_of(window->transcript) << "\n"
      << program.output();
  ASSERT_EQ(first_lines.size(), 2u);
  EXPECT_EQ(first_lines[0].rfind("Write file: ", 0), 0u) << first_lines[0];
  EXPECT_NE(first_lines[0].find("allowed.txt"), std::string::npos) << first_lines[0];
  EXPECT_NE(first_lines[1].find("refused.txt"), std::string::npos) << first_lines[1];
  EXPECT_EQ(read_whole(allowed), "yes\n");
  EXPECT_FALSE(std::filesystem::exists(refused));
  ASSERT_TRUE(wait_until(ready, 30s)) << state;

  // Stop in the middle of a slow reply: the stream is cut and the window is ready again.
  send_prompt(*window, "Go slowly");
  HWND stop = GetWindow(window->send_button, GW_HWNDNEXT);
  ASSERT_TRUE(wait_until([&] { return api.answered().size() == 5 && text_of(stop) != "Stop"; }, 60s))
      << "stop button: " << text_of(stop);
  ASSERT_TRUE(PostMessageW(stop, BM_CLICK, 0, 0));
  ASSERT_TRUE(wait_until([&] { return api.streams_cut() == 1; }, 30s)) << "the slow reply's stream was not cut";
  EXPECT_TRUE(wait_until(ready, 30s)) << state;
  EXPECT_FALSE(shows(std::string(3000, 'z'))) << "the whole slow reply arrived";
  EXPECT_EQ(text_of(stop), "Stop");

  ASSERT_TRUE(PostMessageW(window->frame, WM_CLOSE, 0, 0));
  const std::optional<int> status = program.process().wait_for(30s);
  ASSERT_TRUE(status.has_value()) << "still running 30 s after its window was asked to close\n" << program.output();
  EXPECT_EQ(*status, 0) << program.output();
}
