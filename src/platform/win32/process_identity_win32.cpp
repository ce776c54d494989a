// Windows: process facts from process handles and their tokens.
#include "platform/process_identity.h"
#include "platform/win32/user_sid.h"

#include "platform/win32/wide.h"

#include "platform/win32/handle.h"

#include <windows.h>

#include <filesystem>

namespace vellora::platform {
namespace {

Handle open_process(int pid) {
  if (pid <= 0) return Handle(nullptr);
  return Handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
}

}  // namespace

std::string user_sid(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  Handle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  if (!IsValidSid(user->User.Sid)) return {};
  const DWORD length = GetLengthSid(user->User.Sid);
  return std::string(static_cast<const char*>(user->User.Sid), length);
}

namespace {

bool still_running(HANDLE process) {
  DWORD code = 0;
  return GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
}

std::wstring image_path(HANDLE process) {
  std::wstring buffer(32768, L'\0');
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) return {};
  buffer.resize(size);
  return buffer;
}

std::uint64_t start_of(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

std::string own_executable() { return narrow(image_path(GetCurrentProcess())); }

std::uint64_t process_start_stamp(int pid) {
  Handle process = open_process(pid);
  return process && still_running(process.get()) ? start_of(process.get()) : 0;
}

bool process_of_this_user(int pid) {
  Handle process = open_process(pid);
  if (!process || !still_running(process.get())) return false;
  const std::string theirs = user_sid(process.get());
  return !theirs.empty() && theirs == user_sid(GetCurrentProcess());
}

bool is_own_program_process(int pid, std::uint64_t start_stamp) {
  Handle process = open_process(pid);
  if (!process || !still_running(process.get())) return false;
  const std::string theirs = user_sid(process.get());
  if (theirs.empty() || theirs != user_sid(GetCurrentProcess())) return false;
  const std::wstring image = image_path(process.get());
  const std::wstring mine = image_path(GetCurrentProcess());
  if (image.empty() || mine.empty() || CompareStringOrdinal(image.c_str(), -1, mine.c_str(), -1, TRUE) != CSTR_EQUAL) {
    return false;
  }
  return start_stamp == 0 || start_of(process.get()) == start_stamp;
}

}  // namespace vellora::platform
