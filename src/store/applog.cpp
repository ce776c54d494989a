// Named logs.
#include "store/applog.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/files.h"
#include "platform/local_time.h"
#include "store/paths.h"

namespace vellora {

namespace {

// Shared by every log name: no two threads interleave within a line or roll one file twice.
std::mutex& log_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The text with every line break written as CR LF, the line ending of the log files.
std::string with_crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

std::string log_time_stamp(std::int64_t unix_seconds) {
  static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::tm parts = platform::local_time(static_cast<std::time_t>(unix_seconds));
  char text[48];
  std::snprintf(text, sizeof text, "%02d %s %04d %02d:%02d:%02d", parts.tm_mday,
                months[static_cast<std::size_t>(parts.tm_mon) % 12], parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
                parts.tm_sec);
  return text;
}

void log_line(const std::string& name, const std::string& text) {
  try {
    const std::string dir = logs_dir();
    const std::string path = platform::path_string(platform::to_path(dir) / platform::to_path(name + ".log"));
    const std::string line = with_crlf(log_time_stamp(std::time(nullptr)) + " " + text + "\n");
    std::lock_guard<std::mutex> hold(log_mutex());
    if (auto stamp = platform::file_stamp(path); stamp && stamp->size > LOG_MAX_BYTES) {
      const std::string older = platform::path_string(platform::to_path(dir) / platform::to_path(name + ".1.log"));
      platform::replace_file(path, older);
    }
    std::error_code error;
    platform::AppendFile file = platform::AppendFile::open(path, error);
    if (file.is_open()) file.write(line);
  } catch (...) {
    // A log line is never worth failing the caller for.
  }
}

void log_line(const std::string& text) { log_line("selfdrive", text); }

}  // namespace vellora
