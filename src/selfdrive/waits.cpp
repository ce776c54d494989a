#include "selfdrive/waits.h"

#include <algorithm>
#include <thread>

#include "selfdrive/channel.h"
#include "selfdrive/uia_words.h"

namespace vellora::selfdrive {
namespace {

constexpr std::size_t LINES_QUOTED = 8;

std::string quoted(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size() && i < LINES_QUOTED; ++i) out += (i ? "; " : "") + lines[i];
  return out;
}

bool contains_folded(const std::string& text, const std::string& words) {
  return fold_case(text).find(fold_case(words)) != std::string::npos;
}

// Focus news between a starting and a current reading, or nothing.
std::optional<std::string> focus_news(const std::optional<Focus>& before, const std::optional<Focus>& now,
                                      const std::optional<std::pair<int, std::string>>& pressed) {
  if (!before || !now) return std::nullopt;
  if (now->same_control(before) && now->value == before->value) return std::nullopt;
  if (pressed && now->is_on(*pressed)) return std::nullopt;
  return "focus moved to " + now->describe();
}

class TextShown final : public Condition {
 public:
  TextShown(LinesReading lines, std::string text, bool gone)
      : lines_(std::move(lines)), text_(std::move(text)), gone_(gone) {}
  void start() override {}
  std::optional<std::string> check() override {
    const std::vector<std::string> now = lines_(text_);
    if (!gone_ && !now.empty()) return "it appeared: " + quoted(now);
    if (gone_ && now.empty()) return "no line says '" + text_ + "' any more";
    return std::nullopt;
  }
  std::optional<std::string> heard(const std::string& announcement) override {
    if (gone_ || !contains_folded(announcement, text_)) return std::nullopt;
    return "the app announced it: '" + announcement + "'";
  }
  std::string missed() override {
    return gone_ ? "a line saying '" + text_ + "' is still there" : "no line says '" + text_ + "'";
  }

 private:
  LinesReading lines_;
  std::string text_;
  bool gone_;
};

class LineChanged final : public Condition {
 public:
  LineChanged(LinesReading lines, std::string text) : lines_(std::move(lines)), text_(std::move(text)) {}
  void start() override {
    before_ = lines_(text_);
    if (before_.empty()) {
      throw ChannelError("No line says '" + text_ +
                         "' now, so there is nothing to watch change. Read the window and use words from the line.");
    }
  }
  std::optional<std::string> check() override {
    const std::vector<std::string> now = lines_(text_);
    if (now.empty()) return "no line says '" + text_ + "' any more";
    if (now != before_) return "the line changed. It now reads: " + quoted(now);
    return std::nullopt;
  }
  std::string missed() override { return "the line still reads: " + quoted(before_); }

 private:
  LinesReading lines_;
  std::string text_;
  std::vector<std::string> before_;
};

class FocusMoved final : public Condition {
 public:
  FocusMoved(FocusReading focus, std::optional<std::pair<int, std::string>> pressed)
      : focus_(std::move(focus)), pressed_(std::move(pressed)) {}
  void start() override { before_ = focus_(); }
  std::optional<std::string> check() override { return focus_news(before_, focus_(), pressed_); }
  std::string missed() override {
    return before_ ? "focus is still on " + before_->describe() : std::string("focus is still on where it was");
  }

 private:
  FocusReading focus_;
  std::optional<std::pair<int, std::string>> pressed_;
  std::optional<Focus> before_;
};

class ControlChanged final : public Condition {
 public:
  ControlChanged(ControlReading read, int number) : read_(std::move(read)), number_(number) {}
  void start() override { before_ = read_(); }
  std::optional<std::string> check() override {
    const std::string now = read_();
    if (now == before_) return std::nullopt;
    return "number " + std::to_string(number_) + " changed. It now reads:\n" + now;
  }
  std::string missed() override { return "number " + std::to_string(number_) + " still reads the same"; }

 private:
  ControlReading read_;
  int number_;
  std::string before_;
};

class AnythingChanged final : public Condition {
 public:
  AnythingChanged(LinesReading lines, FocusReading focus, std::optional<std::pair<int, std::string>> pressed)
      : lines_(std::move(lines)), focus_(std::move(focus)), pressed_(std::move(pressed)) {}
  void start() override {
    before_ = lines_(std::nullopt);
    if (focus_) focus_before_ = focus_();
  }
  std::optional<std::string> check() override {
    if (focus_) {
      if (auto news = focus_news(focus_before_, focus_(), pressed_)) return news;
    }
    const std::vector<std::string> now = lines_(std::nullopt);
    if (now == before_) return std::nullopt;
    const auto missing_from = [](const std::vector<std::string>& from, const std::vector<std::string>& in) {
      std::vector<std::string> out;
      for (const std::string& line : from) {
        if (std::find(in.begin(), in.end(), line) == in.end()) out.push_back(line);
      }
      return out;
    };
    const std::vector<std::string> added = missing_from(now, before_);
    const std::vector<std::string> gone = missing_from(before_, now);
    std::vector<std::string> parts;
    if (!added.empty()) parts.push_back("New: " + quoted(added));
    if (!gone.empty()) parts.push_back("Gone: " + quoted(gone));
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : ". ") + p;
    return "the window changed. " + (text.empty() ? std::string("Its lines moved.") : text);
  }
  std::optional<std::string> heard(const std::string& announcement) override {
    return "the app announced: '" + announcement + "'";
  }
  std::string missed() override {
    return "the window's words did not change, focus did not move and the app announced nothing";
  }
  bool anything() const override { return true; }

 private:
  LinesReading lines_;
  FocusReading focus_;
  std::optional<std::pair<int, std::string>> pressed_;
  std::vector<std::string> before_;
  std::optional<Focus> focus_before_;
};

}  // namespace

std::unique_ptr<Condition> text_shown(LinesReading lines, std::string text, bool gone) {
  return std::make_unique<TextShown>(std::move(lines), std::move(text), gone);
}
std::unique_ptr<Condition> line_changed(LinesReading lines, std::string text) {
  return std::make_unique<LineChanged>(std::move(lines), std::move(text));
}
std::unique_ptr<Condition> focus_moved(FocusReading focus, std::optional<std::pair<int, std::string>> pressed) {
  return std::make_unique<FocusMoved>(std::move(focus), std::move(pressed));
}
std::unique_ptr<Condition> control_changed(ControlReading read, int number) {
  return std::make_unique<ControlChanged>(std::move(read), number);
}
std::unique_ptr<Condition> anything_changed(LinesReading lines, FocusReading focus,
                                            std::optional<std::pair<int, std::string>> pressed) {
  return std::make_unique<AnythingChanged>(std::move(lines), std::move(focus), std::move(pressed));
}

std::optional<std::string> already(Condition& condition, const std::vector<std::string>& heard) {
  for (const std::string& text : heard) {
    if (auto sentence = condition.heard(text)) return sentence;
  }
  return std::nullopt;
}

Waited watch(Condition& condition, const WatchSeams& seams, double seconds, std::optional<double> began) {
  const auto clock = seams.clock ? seams.clock : monotonic_seconds;
  const auto sleep = seams.sleep ? seams.sleep : sleep_seconds;
  if (!began) {
    began = clock();
    condition.start();
  }
  Waited out;
  const auto end = [&](std::optional<std::string> found) {
    out.found = std::move(found);
    out.elapsed = clock() - *began;
    return out;
  };
  for (;;) {
    if (seams.stop) seams.stop();
    if (seams.paused && seams.paused()) {
      if (seams.wait_out) seams.wait_out();
      return end(
          "the user pressed a key or used the mouse, which paused the drive, and they have since let it carry on. What "
          "you were waiting for may have happened meanwhile, or been undone: look again before you act");
    }
    if (seams.heard) {
      for (const std::string& text : seams.heard()) {
        if (auto sentence = condition.heard(text)) return end(sentence);
        out.heard.push_back(text);
      }
    }
    try {
      if (auto sentence = condition.check()) return end(sentence);
    } catch (const ChannelError& e) {
      return end(std::string("the window could no longer be read: ") + e.what());
    }
    try {
      const std::vector<std::string> titles = seams.new_windows ? seams.new_windows() : std::vector<std::string>{};
      if (!titles.empty()) {
        std::string named;
        for (const std::string& t : titles) named += (named.empty() ? "'" : "; '") + t + "'";
        std::string sentence = "the app opened a new window: " + named;
        if (!condition.anything()) {
          sentence += ". What was being waited for had not happened yet (" + condition.missed() +
                      "), and may be in that window";
        }
        return end(sentence);
      }
    } catch (const ChannelError& e) {
      return end(std::string("the window could no longer be read: ") + e.what());
    }
    if (clock() - *began >= seconds) return end(std::nullopt);
    sleep(POLL);
  }
}

double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleep_seconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace vellora::selfdrive
