// File operations on Windows: wide-character paths, sharing modes that let other programs
// go on reading, replacing and deleting, and LockFileEx byte-range locks.
#include <windows.h>

#include "platform/file_lock.h"
#include "platform/files.h"

namespace vellora::platform {

namespace {

// The long form of a path, which the file functions take past MAX_PATH characters.
constexpr std::wstring_view LONG_PREFIX = L"\\\\?\\";
constexpr std::wstring_view LONG_UNC_PREFIX = L"\\\\?\\UNC\\";
// The longest path the file functions take as written (a folder's limit, below MAX_PATH).
constexpr std::size_t SHORT_PATH_LIMIT = 247;

}  // namespace

std::filesystem::path to_path(std::string_view utf8) {
  std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
  const std::wstring& text = path.native();
  if (text.size() <= SHORT_PATH_LIMIT || text.starts_with(LONG_PREFIX) || !path.is_absolute()) return path;
  // The long form is taken literally: no "." or "..", no forward slashes.
  const std::wstring full = path.lexically_normal().make_preferred().native();
  if (full.starts_with(L"\\\\")) return std::filesystem::path(std::wstring(LONG_UNC_PREFIX) + full.substr(2));
  return std::filesystem::path(std::wstring(LONG_PREFIX) + full);
}

std::string path_string(const std::filesystem::path& path) {
  std::wstring text = path.native();
  if (text.starts_with(LONG_UNC_PREFIX))
    text = L"\\\\" + text.substr(LONG_UNC_PREFIX.size());
  else if (text.starts_with(LONG_PREFIX))
    text = text.substr(LONG_PREFIX.size());
  const std::u8string utf8 = std::filesystem::path(text).u8string();
  return std::string(utf8.begin(), utf8.end());
}

namespace {

std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

std::wstring wide(const std::string& utf8) { return to_path(utf8).wstring(); }

HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// A handle shared with every other opener (reading, writing, deleting), opened or created;
// -1 with `error` set on failure.
std::intptr_t open_shared(const std::string& path, DWORD access, std::error_code& error) {
  error.clear();
  HANDLE handle =
      ::CreateFileW(wide(path).c_str(), access, share_all, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = last_error();
    return -1;
  }
  return reinterpret_cast<std::intptr_t>(handle);
}

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

}  // namespace

std::optional<FileStamp> file_stamp(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &info)) return std::nullopt;
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  // FILETIME counts 100-nanosecond ticks from 1601; the stamp counts nanoseconds from 1970.
  constexpr std::int64_t epoch_ticks = 116444736000000000LL;
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return FileStamp{(static_cast<std::int64_t>(ticks) - epoch_ticks) * 100, size};
}

bool is_access_refused(const std::error_code& error) {
  if (error.category() != std::system_category()) return false;
  const int code = error.value();
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

bool is_not_found(const std::error_code& error) {
  if (error.category() == std::system_category()) {
    const int code = error.value();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME) return true;
  }
  return error == std::errc::no_such_file_or_directory;
}

std::optional<std::string> read_file(const std::string& path, std::error_code& error) {
  error.clear();
  HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = last_error();
    return std::nullopt;
  }
  std::string bytes;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file, &size) && size.QuadPart > 0) bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      error = last_error();
      ::CloseHandle(file);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  ::CloseHandle(file);
  return bytes;
}

std::error_code write_new_file(const std::string& path, std::string_view bytes) {
  const std::wstring name = wide(path);
  HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return std::make_error_code(std::errc::file_exists);
    return {static_cast<int>(code), std::system_category()};
  }
  std::error_code error;
  if (!write_all(file, bytes) || !::FlushFileBuffers(file)) error = last_error();
  if (!::CloseHandle(file) && !error) error = last_error();
  if (error) ::DeleteFileW(name.c_str());
  return error;
}

std::error_code replace_file(const std::string& source, const std::string& target) {
  if (!::MoveFileExW(wide(source).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return last_error();
  return {};
}

std::error_code remove_file(const std::string& path) {
  if (!::DeleteFileW(wide(path).c_str())) {
    const std::error_code error = last_error();
    if (!is_not_found(error)) return error;
  }
  return {};
}

AppendFile AppendFile::open(const std::string& path, std::error_code& error) {
  AppendFile file;
  file.handle_ = open_shared(path, FILE_APPEND_DATA, error);
  return file;
}

bool AppendFile::write(std::string_view bytes) { return is_open() && write_all(as_handle(handle_), bytes); }

void AppendFile::close() {
  if (!is_open()) return;
  ::CloseHandle(as_handle(handle_));
  handle_ = invalid_handle;
}

LockFile LockFile::open(const std::string& path, std::error_code& error) {
  LockFile file;
  file.handle_ = open_shared(path, GENERIC_READ | GENERIC_WRITE, error);
  return file;
}

bool LockFile::try_lock(std::uint64_t offset, std::uint64_t length) {
  if (!is_open()) return false;
  OVERLAPPED where = at_offset(offset);
  return ::LockFileEx(as_handle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                      static_cast<DWORD>(length & 0xFFFFFFFFu), static_cast<DWORD>(length >> 32), &where) != 0;
}

bool LockFile::unlock(std::uint64_t offset, std::uint64_t length) {
  if (!is_open()) return false;
  OVERLAPPED where = at_offset(offset);
  return ::UnlockFileEx(as_handle(handle_), 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                        static_cast<DWORD>(length >> 32), &where) != 0;
}

bool LockFile::rewrite(std::string_view text) {
  if (!is_open()) return false;
  HANDLE handle = as_handle(handle_);
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) return false;
  return write_all(handle, text);
}

void LockFile::close() {
  if (!is_open()) return;
  ::CloseHandle(as_handle(handle_));
  handle_ = invalid_handle;
}

}  // namespace vellora::platform
