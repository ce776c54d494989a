// Linux: the shell's lists and its starting are the simulated desktop's; decomposition is
// ICU's.
#include <mutex>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "platform/app_index.h"
#include "platform/posix/simulated_desktop.h"

namespace vellora::platform {
namespace {

struct Shell {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> apps;
  bool apps_readable = true;
  std::optional<std::string> prog_id;
  std::optional<std::string> command;
  std::vector<std::string> started;
  std::optional<std::string> refuse;
};

Shell& shell() {
  static Shell s;
  return s;
}

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> apps_folder_items() {
  Shell& s = shell();
  std::lock_guard lock(s.mutex);
  if (!s.apps_readable) return std::nullopt;
  return s.apps;
}

std::optional<std::string> start_with_shell(const std::string& what) {
  Shell& s = shell();
  std::lock_guard lock(s.mutex);
  if (s.refuse) return s.refuse;
  s.started.push_back(what);
  return std::nullopt;
}

std::optional<std::string> url_open_command() {
  Shell& s = shell();
  std::lock_guard lock(s.mutex);
  if (!s.prog_id || s.prog_id->empty()) return std::nullopt;
  return s.command;
}

std::optional<std::string> file_description(const std::string& path) { return simulated::description_of(path); }

std::string compatibility_decomposed(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  if (U_FAILURE(status) || !nfkd) return text;
  icu::UnicodeString out = nfkd->normalize(icu::UnicodeString::fromUTF8(text), status);
  if (U_FAILURE(status)) return text;
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

char path_list_separator() { return ':'; }

namespace simulated {

void set_apps_folder(const std::vector<std::pair<std::string, std::string>>& items, bool readable) {
  Shell& s = shell();
  std::lock_guard lock(s.mutex);
  s.apps = items;
  s.apps_readable = readable;
}

void set_url_association(const std::optional<std::string>& prog_id, const std::optional<std::string>& command) {
  Shell& s = shell();
  std::lock_guard lock(s.mutex);
  s.prog_id = prog_id;
  s.command = command;
}

std::vector<std::string> started() {
  Shell& s = shell();
  std::lock_guard lock(s.mutex);
  return s.started;
}

void set_start_refused(const std::optional<std::string>& refuse) {
  Shell& s = shell();
  std::lock_guard lock(s.mutex);
  s.refuse = refuse;
}

void clear_shell() {
  Shell& s = shell();
  std::lock_guard lock(s.mutex);
  s.apps.clear();
  s.apps_readable = true;
  s.prog_id.reset();
  s.command.reset();
  s.started.clear();
  s.refuse.reset();
}

}  // namespace simulated
}  // namespace vellora::platform
