// Child processes on Windows: CreateProcessW with a handle list, so the child inherits its
// three pipe ends and nothing else, no console window, and an argument vector quoted by
// the C runtime's rules.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <mutex>

#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/win32/wide.h"

namespace vellora::platform {
namespace {

// The system's message for an error code, without the trailing line break.
std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return "error " + std::to_string(code);
  return narrow(text);
}

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept : h(o.h) { o.h = nullptr; }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      h = o.h;
      o.h = nullptr;
    }
    return *this;
  }
  ~Handle() { reset(); }
  void reset() {
    if (h) CloseHandle(h);
    h = nullptr;
  }
  explicit operator bool() const { return h != nullptr; }
};

// One pipe: the parent's overlapped end (so a blocked read or write can be given up) and
// the child's plain end. to_child: the parent writes (stdin); else the parent reads.
bool make_pipe(bool to_child, Handle& parent_end, Handle& child_end) {
  static std::atomic<unsigned long> counter{0};
  wchar_t name[128];
  swprintf(name, 128, L"\\\\.\\pipe\\vellora-child-%lu-%lu-%llu", GetCurrentProcessId(), counter.fetch_add(1),
           static_cast<unsigned long long>(GetTickCount64()));
  parent_end = Handle(CreateNamedPipeW(
      name,
      (to_child ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536, 65536, 0, nullptr));
  if (!parent_end) return false;
  child_end = Handle(CreateFileW(name, to_child ? GENERIC_READ : GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(child_end);
}

std::wstring upper(std::wstring_view s) {
  std::wstring u(s);
  for (wchar_t& c : u) c = static_cast<wchar_t>(std::towupper(c));
  return u;
}

// The child's environment block: the given one (or this process's), with
// NoDefaultCurrentDirectoryInExePath=1, sorted by name as Windows keeps it.
std::wstring environment_block(const std::optional<Environment>& env) {
  std::vector<std::pair<std::wstring, std::wstring>> entries;
  for (const auto& [name, value] : env ? *env : all_env_vars()) entries.emplace_back(widen(name), widen(value));
  const std::wstring flag = L"NODEFAULTCURRENTDIRECTORYINEXEPATH";
  std::erase_if(entries, [&](const auto& e) { return upper(e.first) == flag; });
  entries.emplace_back(L"NoDefaultCurrentDirectoryInExePath", L"1");
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return upper(a.first) < upper(b.first); });
  std::wstring block;
  for (const auto& [name, value] : entries) {
    block += name;
    block += L'=';
    block += value;
    block += L'\0';
  }
  if (entries.empty()) block += L'\0';
  block += L'\0';
  return block;
}

bool is_file(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_absolute(std::wstring_view p) {
  return (p.size() >= 3 && p[1] == L':' && (p[2] == L'\\' || p[2] == L'/')) ||
         (p.size() >= 2 && (p[0] == L'\\' || p[0] == L'/') && (p[1] == L'\\' || p[1] == L'/'));
}

class Win32Child final : public ChildProcess {
 public:
  Win32Child(Handle process, Handle job, DWORD pid, Handle in, Handle out, Handle err)
      : process_(std::move(process)), job_(std::move(job)), pid_(pid), in_(std::move(in)), out_(std::move(out)),
        err_(std::move(err)), cancel_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  bool write_stdin(std::string_view data) override {
    std::lock_guard lock(in_mutex_);
    if (!in_) return false;
    Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    while (!data.empty()) {
      OVERLAPPED ov{};
      ov.hEvent = done.h;
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 20));
      DWORD wrote = 0;
      if (!WriteFile(in_.h, data.data(), chunk, nullptr, &ov)) {
        if (GetLastError() != ERROR_IO_PENDING) return false;
        // A write to a child that has ended (with nothing else reading) is given up.
        HANDLE waits[2] = {done.h, process_.h};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
          CancelIoEx(in_.h, &ov);
          GetOverlappedResult(in_.h, &ov, &wrote, TRUE);
          return false;
        }
      }
      if (!GetOverlappedResult(in_.h, &ov, &wrote, TRUE)) return false;
      data.remove_prefix(wrote);
    }
    return true;
  }

  void close_stdin() override {
    std::lock_guard lock(in_mutex_);
    in_.reset();
  }

  std::size_t read_stdout(char* buffer, std::size_t size) override { return read_from(out_.h, buffer, size); }
  std::size_t read_stderr(char* buffer, std::size_t size) override { return read_from(err_.h, buffer, size); }
  void cancel_reads() override { SetEvent(cancel_.h); }

  std::optional<int> wait_for(std::chrono::milliseconds timeout) override {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      DWORD ms = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 0x7FFFFFFF));
      if (WaitForSingleObject(process_.h, ms) == WAIT_OBJECT_0) return exit_code();
      if (left.count() <= 0x7FFFFFFF) return std::nullopt;
    }
  }

  int wait() override {
    WaitForSingleObject(process_.h, INFINITE);
    return exit_code().value_or(-1);
  }

  std::optional<int> exit_code() override {
    if (WaitForSingleObject(process_.h, 0) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.h, &code)) return -1;
    return static_cast<int>(code);
  }

  void terminate() override { kill(); }

  void kill() override {
    if (job_) TerminateJobObject(job_.h, 1);
    if (WaitForSingleObject(process_.h, 0) != WAIT_OBJECT_0) TerminateProcess(process_.h, 1);
  }

  int pid() const override { return static_cast<int>(pid_); }

 private:
  std::size_t read_from(HANDLE pipe, char* buffer, std::size_t size) {
    if (!pipe || size == 0 || WaitForSingleObject(cancel_.h, 0) == WAIT_OBJECT_0) return 0;
    Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED ov{};
    ov.hEvent = done.h;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, chunk, nullptr, &ov)) {
      if (GetLastError() != ERROR_IO_PENDING) return 0;
      HANDLE waits[2] = {done.h, cancel_.h};
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &ov);
      }
    }
    if (!GetOverlappedResult(pipe, &ov, &got, TRUE)) return 0;
    return got;
  }

  Handle process_, job_;
  DWORD pid_;
  std::mutex in_mutex_;
  Handle in_, out_, err_;
  Handle cancel_;
};

}  // namespace

std::optional<std::string> find_program(const std::string& name) {
  if (name.empty()) return std::nullopt;
  std::wstring wide = widen(name);
  if (wide.find_first_of(L"\\/:") != std::wstring::npos) {
    if (is_file(wide)) return name;
    return std::nullopt;
  }
  std::size_t dot = wide.rfind(L'.');
  bool has_extension = dot != std::wstring::npos && dot != 0;
  for (const std::string& item : split_list(env_var("PATH").value_or(""), ';')) {
    std::wstring entry = widen(item);
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
    // Relative entries would make the current folder part of the search.
    if (!is_absolute(entry)) continue;
    if (entry.back() != L'\\' && entry.back() != L'/') entry += L'\\';
    std::wstring candidate = entry + wide;
    if (has_extension && is_file(candidate)) return narrow(candidate);
    if (!has_extension && is_file(candidate + L".exe")) return narrow(candidate + L".exe");
  }
  return std::nullopt;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(narrow(wide[i]));
  LocalFree(wide);
  return args;
}

SpawnResult spawn(const SpawnOptions& options) {
  SpawnResult result;
  auto fail = [&](SpawnFailure kind, std::string message) {
    result.failure = kind;
    result.message = std::move(message);
    return std::move(result);
  };
  if (options.argv.empty()) return fail(SpawnFailure::not_found, "no program named");
  std::optional<std::string> program = find_program(options.argv[0]);
  if (!program) return fail(SpawnFailure::not_found, "program not found: " + options.argv[0]);
  std::wstring cwd = widen(options.cwd);
  if (!cwd.empty()) {
    DWORD attributes = GetFileAttributesW(cwd.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return fail(SpawnFailure::bad_folder, "working folder does not exist: " + options.cwd);
  }

  Handle in_read, in_write, out_read, out_write, err_read, err_write;
  if (!make_pipe(true, in_write, in_read) || !make_pipe(false, out_read, out_write) ||
      !make_pipe(false, err_read, err_write))
    return fail(SpawnFailure::failed, "pipe: " + error_text(GetLastError()));

  // Only the child's ends become inheritable, and only for the moment of the start; the
  // handle list keeps every other inheritable handle of this process out of the child.
  // A merged error stream is the output pipe's end, so the error pipe's end stays out.
  if (options.merge_stderr) err_write.reset();
  HANDLE inherited[3] = {in_read.h, out_write.h, err_write.h};
  const DWORD inherited_count = options.merge_stderr ? 2 : 3;
  for (DWORD i = 0; i < inherited_count; ++i)
    SetHandleInformation(inherited[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  SIZE_T attr_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
  std::vector<unsigned char> attr_storage(attr_size);
  auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &attr_size))
    return fail(SpawnFailure::failed, "attributes: " + error_text(GetLastError()));
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 inherited_count * sizeof(HANDLE), nullptr, nullptr)) {
    DeleteProcThreadAttributeList(attributes);
    return fail(SpawnFailure::failed, "handle list: " + error_text(GetLastError()));
  }

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = in_read.h;
  info.StartupInfo.hStdOutput = out_write.h;
  info.StartupInfo.hStdError = options.merge_stderr ? out_write.h : err_write.h;
  info.lpAttributeList = attributes;

  Handle job;
  if (options.own_group) job = Handle(CreateJobObjectW(nullptr, nullptr));

  std::wstring application = widen(*program);
  std::wstring command_line = widen(quote_command_line(options.argv));
  std::wstring environment = environment_block(options.env);
  DWORD flags =
      EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | (job ? CREATE_SUSPENDED : 0);
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                                environment.data(), cwd.empty() ? nullptr : cwd.c_str(), &info.StartupInfo, &pi);
  DWORD start_error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  for (DWORD i = 0; i < inherited_count; ++i) SetHandleInformation(inherited[i], HANDLE_FLAG_INHERIT, 0);
  if (!started) {
    SpawnFailure kind = start_error == ERROR_FILE_NOT_FOUND || start_error == ERROR_PATH_NOT_FOUND ||
                                start_error == ERROR_BAD_EXE_FORMAT
                            ? SpawnFailure::not_found
                            : SpawnFailure::failed;
    return fail(kind, "cannot start " + *program + ": " + error_text(start_error));
  }
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  if (job) {
    if (!AssignProcessToJobObject(job.h, process.h)) job.reset();
    ResumeThread(thread.h);
  }
  in_read.reset();
  out_write.reset();
  err_write.reset();
  result.process = std::make_unique<Win32Child>(std::move(process), std::move(job), pi.dwProcessId, std::move(in_write),
                                                std::move(out_read), std::move(err_read));
  return result;
}

}  // namespace vellora::platform
