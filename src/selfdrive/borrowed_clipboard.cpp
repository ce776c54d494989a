#include "selfdrive/borrowed_clipboard.h"

#include <algorithm>
#include <thread>

#include "platform/clipboard.h"
#include "platform/workers.h"
#include "selfdrive/channel.h"
#include "store/applog.h"
#include "text/text_units.h"

namespace vellora::selfdrive {
namespace {

namespace cb = platform::clipboard;

constexpr int OPEN_TRIES = 10;
constexpr double OPEN_PAUSE = 0.05;
constexpr double READERS_DONE_WITHIN = 0.05;
constexpr int RESTORE_TRIES = 20;
constexpr auto RESTORE_PAUSE = std::chrono::milliseconds(100);

constexpr unsigned HANDLE_FORMATS[] = {2, 3, 9, 14, 128, 130, 131, 142};

constexpr const char* NOT_IN_HISTORY = "CanIncludeInClipboardHistory";
constexpr const char* NOT_IN_CLOUD = "CanUploadToCloudClipboard";
constexpr const char* NOT_FOR_MONITORS = "ExcludeClipboardContentFromMonitorProcessing";

const std::string BUSY =
    "Nothing was typed: another program is holding the clipboard, which long text is pasted through. Try again in a "
    "moment.";
const std::string REFUSED = "Nothing was typed: the text could not be put on the clipboard to paste it.";
const std::string RESTORING_LATER =
    " The clipboard was busy afterwards, so it is being emptied and the earlier contents put back as soon as it is "
    "free.";

bool open_clipboard(Pace& pace) {
  for (int attempt = 0; attempt < OPEN_TRIES; ++attempt) {
    if (attempt > 0) pace.sleep(Seconds(OPEN_PAUSE));
    if (cb::open()) return true;
  }
  return false;
}

std::string utf16_bytes(const std::string& text) {
  std::u16string units = chat::to_utf16(text);
  units.push_back(0);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

void keep_out_of_history(bool monitors_too) {
  const std::string zero32(4, '\0');
  cb::put(cb::register_format(NOT_IN_HISTORY), zero32);
  cb::put(cb::register_format(NOT_IN_CLOUD), zero32);
  if (monitors_too) cb::put(cb::register_format(NOT_FOR_MONITORS), std::string(1, '\0'));
}

// Whether the open clipboard still holds only what was lent: anything copied since is the
// user's, and stays.
bool still_lent(std::uint32_t lent_sequence) {
  if (cb::sequence_number() == lent_sequence) return true;
  log_line("clipboard: something else was copied after the paste, so it was left as it is");
  return false;
}

// Empties the open clipboard and puts the saved formats back.
void restore(const ClipboardFormats& saved) {
  cb::empty();
  std::string lost;
  for (const auto& [format, bytes] : saved) {
    if (!cb::put(format, bytes)) lost += (lost.empty() ? "" : ", ") + std::to_string(format);
  }
  if (!lost.empty()) log_line("clipboard: formats not put back: " + lost);
  if (!saved.empty()) keep_out_of_history(false);
}

// On a worker: after `first`, tries every RESTORE_PAUSE, up to RESTORE_TRIES times, to
// put `saved` back while the clipboard still holds only what was lent.
void restore_later(ClipboardFormats saved, std::uint32_t lent, Seconds first) {
  platform::workers::start("clipboard-restore", [saved = std::move(saved), lent, first] {
    std::this_thread::sleep_for(first);
    for (int attempt = 0; attempt < RESTORE_TRIES; ++attempt) {
      if (attempt > 0 || first == Seconds(0)) std::this_thread::sleep_for(RESTORE_PAUSE);
      if (!cb::open()) continue;
      const bool ours = still_lent(lent);
      if (ours) restore(saved);
      cb::close();
      if (ours && first > Seconds(0) && attempt == 0) log_line("clipboard: put back after the stopped paste's time");
      if (ours && (first == Seconds(0) || attempt > 0)) {
        log_line("clipboard: put back after " + std::to_string(attempt + 1) + " more tries");
      }
      return;
    }
    log_line("clipboard: still busy after " + std::to_string(RESTORE_TRIES) +
             " more tries; the pasted text may be left on it");
  });
}

}  // namespace

bool copyable(unsigned format) {
  if (format >= 512 && format <= 1023) return false;
  return std::find(std::begin(HANDLE_FORMATS), std::end(HANDLE_FORMATS), format) == std::end(HANDLE_FORMATS);
}

Borrowed::Borrowed(const std::string& text, Pace& pace) : pace_(pace) {
  if (!open_clipboard(pace_)) throw ChannelError(BUSY);
  bool placed = false;
  try {
    for (unsigned format : cb::formats()) {
      if (!copyable(format)) continue;
      if (std::optional<std::string> bytes = cb::data(format)) saved_.emplace_back(format, std::move(*bytes));
    }
    cb::empty();
    placed = cb::put(cb::UNICODE_TEXT, utf16_bytes(text));
    if (placed)
      keep_out_of_history(true);
    else
      restore(saved_);
  } catch (...) {
    cb::close();
    throw;
  }
  cb::close();
  if (!placed) {
    given_back_ = true;
    throw ChannelError(REFUSED);
  }
  lent_sequence_ = cb::sequence_number();
  pace_.sleep(Seconds(READERS_DONE_WITHIN));
}

Borrowed::~Borrowed() {
  try {
    if (!given_back_) give_back();
  } catch (...) {
  }
}

std::optional<std::string> Borrowed::give_back() {
  if (given_back_) return std::nullopt;
  given_back_ = true;
  if (open_clipboard(pace_)) {
    if (still_lent(lent_sequence_)) restore(saved_);
    cb::close();
    return std::nullopt;
  }
  log_line("clipboard: busy, so the user's clipboard was not put back; trying again in the background");
  restore_later(std::move(saved_), lent_sequence_, Seconds(0));
  return RESTORING_LATER;
}

void Borrowed::give_back_later(Seconds after) {
  if (given_back_) return;
  given_back_ = true;
  restore_later(std::move(saved_), lent_sequence_, after);
}

}  // namespace vellora::selfdrive
