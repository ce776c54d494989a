// The parts of the process seam that are the same everywhere: command-line quoting, UTF-8
// repair and the hidden command runner built on spawn().
#include "platform/process.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/workers.h"

namespace vellora::platform {

std::string quote_command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (i > 0) line += ' ';
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += arg;
      continue;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      if (c == '"') {
        // Backslashes before a quote are doubled, and the quote itself escaped.
        line.append(backslashes * 2 + 1, '\\');
      } else {
        line.append(backslashes, '\\');
      }
      backslashes = 0;
      line += c;
    }
    // Backslashes before the closing quote are doubled so it stays a closing quote.
    line.append(backslashes * 2, '\\');
    line += '"';
  }
  return line;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    unsigned char lead = byte(i);
    if (lead < 0x80) {
      text += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;  // no UTF-16 surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      text += replacement;
      ++i;
      continue;
    }
    // Take the longest valid prefix; a broken sequence is replaced once, and the byte that
    // broke it starts afresh.
    std::size_t k = 1;
    while (k < length && i + k < n) {
      unsigned char c = byte(i + k);
      unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
      if (c < lo || c > hi) break;
      ++k;
    }
    if (k == length) {
      text.append(bytes.substr(i, length));
    } else {
      text += replacement;
    }
    i += k;
  }
  return text;
}

namespace {

// Reads one stream of the child to its end on a thread of its own.
void drain(ChildProcess& child, bool from_stderr, std::string& into) {
  char buffer[8192];
  for (;;) {
    std::size_t got = from_stderr ? child.read_stderr(buffer, sizeof buffer) : child.read_stdout(buffer, sizeof buffer);
    if (got == 0) return;
    into.append(buffer, got);
  }
}

// How long the readers may go on after the child has ended: something it started may
// still hold the pipes open, and what it writes in that time is still taken.
constexpr std::chrono::seconds reader_grace{2};

}  // namespace

HiddenResult run_hidden(const std::vector<std::string>& argv, const std::string& cwd, std::chrono::milliseconds timeout,
                        const std::optional<Environment>& env) {
  HiddenResult result;
  SpawnOptions options;
  options.argv = argv;
  options.cwd = cwd;
  options.env = env;
  options.own_group = true;
  SpawnResult spawned = spawn(options);
  if (!spawned) {
    result.failure = spawned.failure;
    result.message = spawned.message;
    return result;
  }
  result.started = true;
  ChildProcess& child = *spawned.process;
  child.close_stdin();

  std::string out, err;
  std::mutex mutex;
  std::condition_variable readers_done;
  int running = 2;
  auto reader = [&](bool from_stderr, std::string& into) {
    drain(child, from_stderr, into);
    std::lock_guard lock(mutex);
    --running;
    readers_done.notify_all();
  };
  workers::Joined out_reader = workers::start_joined("hidden-out", [&] { reader(false, out); });
  workers::Joined err_reader = workers::start_joined("hidden-err", [&] { reader(true, err); });

  std::optional<int> code = child.wait_for(timeout);
  if (!code) {
    result.timed_out = true;
    child.kill();
    code = child.wait();
  }
  {
    std::unique_lock lock(mutex);
    if (!readers_done.wait_for(lock, reader_grace, [&] { return running == 0; })) {
      lock.unlock();
      child.cancel_reads();
    }
  }
  out_reader.join();
  err_reader.join();
  result.exit_code = *code;
  result.out = replace_invalid_utf8(out);
  result.err = replace_invalid_utf8(err);
  return result;
}

}  // namespace vellora::platform
