#include "conversation/saved_sessions.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "chat/transcript.h"
#include "platform/local_time.h"
#include "conversation/prompt.h"
#include "text/text_trim.h"

namespace vellora {

namespace {

constexpr std::array<std::string_view, 12> MONTH_ABBREVIATIONS{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte length of the first `count` code points of UTF-8 `text`, or npos when it has no
// more than `count`.
std::size_t cut_after(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!is_continuation(text[at])) {
      if (seen == count) {
        return at;
      }
      ++seen;
    }
  }
  return std::string_view::npos;
}

// A value's plain text form: text as it is, anything else as JSON.
std::string plain_text(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>()
                           : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string two_digits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

std::string when_of(std::int64_t last_modified_ms) {
  const std::int64_t seconds =
      last_modified_ms >= 0 ? last_modified_ms / 1000 : -((-(last_modified_ms + 1)) / 1000) - 1;
  const auto at = platform::checked_local_time(seconds);
  const std::int64_t year = at ? std::int64_t{at->tm_year} + 1900 : -1;
  if (!at || at->tm_mon < 0 || at->tm_mon > 11 || year < 0 || year > 9999) {
    return "unknown time";
  }
  std::string year_text = std::to_string(year);
  year_text.insert(0, 4 - std::min<std::size_t>(year_text.size(), 4), '0');
  return two_digits(at->tm_mday) + " " + std::string(MONTH_ABBREVIATIONS[static_cast<std::size_t>(at->tm_mon)]) + " " +
         year_text + ", " + two_digits(at->tm_hour) + ":" + two_digits(at->tm_min);
}

}  // namespace

sdk::SessionListing list_recent_sessions(const std::string& folder, std::size_t limit) {
  return sdk::list_sessions(folder, limit);
}

std::string format_session_label(const sdk::SessionInfo& session) {
  // A spoken first prompt is named by the user's words, not by the note in front of them.
  const std::optional<std::string> first_prompt =
      session.first_prompt ? std::optional<std::string>(voice::strip(*session.first_prompt)) : std::nullopt;
  std::string title;
  for (const auto* candidate : {&session.custom_title, &session.summary, &first_prompt}) {
    if (*candidate && !(*candidate)->empty()) {
      title = **candidate;
      break;
    }
  }
  if (title.empty()) {
    title = "(untitled conversation)";
  }
  title = trim_white_space(title);
  std::string one_line;
  one_line.reserve(title.size());
  for (std::size_t i = 0; i < title.size(); ++i) {
    if (title[i] == '\r' && i + 1 < title.size() && title[i + 1] == '\n') {
      continue;
    }
    one_line += (title[i] == '\n' || title[i] == '\r') ? ' ' : title[i];
  }
  if (const std::size_t cut = cut_after(one_line, SESSION_TITLE_MAX_CHARS); cut != std::string::npos) {
    one_line = one_line.substr(0, cut) + "...";
  }
  return when_of(session.last_modified) + "  -  " + one_line;
}

std::string stringify_tool_result(const nlohmann::json& content, bool is_error) {
  if (content.is_null()) {
    return "";
  }
  std::string text;
  if (content.is_string()) {
    text = content.get<std::string>();
  } else if (content.is_array()) {
    for (const auto& item : content) {
      std::string part;
      if (item.is_object()) {
        const auto text_item = item.find("text");
        const auto content_item = item.find("content");
        if (text_item != item.end() && !text_item->is_null()) {
          part = plain_text(*text_item);
        }
        if (part.empty() && content_item != item.end() && !content_item->is_null()) {
          // Nested content (a list of blocks, say) gives its own text.
          part = content_item->is_array() ? stringify_tool_result(*content_item, false) : plain_text(*content_item);
        }
      } else {
        part = plain_text(item);
      }
      if (!part.empty()) {
        if (!text.empty()) {
          text += '\n';
        }
        text += part;
      }
    }
  } else {
    text = plain_text(content);
  }
  if (is_error) {
    text.insert(0, "(error) ");
  }
  if (const std::size_t cut = cut_after(text, TOOL_RESULT_MAX_CHARS); cut != std::string::npos) {
    text = text.substr(0, cut) + "\n... (output truncated)";
  }
  return trim_white_space(text);
}

std::vector<SpeakerLine> format_session_messages(const std::vector<sdk::SessionMessage>& messages) {
  std::vector<SpeakerLine> lines;
  lines.reserve(messages.size());
  for (const auto& stored : messages) {
    const std::string& role = stored.role;
    if (stored.text) {
      std::string text = role == "user" ? voice::strip(*stored.text) : *stored.text;
      if (!is_white_space(text)) {
        lines.emplace_back(label_of(role == "user" ? chat::Who::you : chat::Who::claude), trim_white_space(text));
      }
      continue;
    }
    for (const auto& block : stored.content) {
      if (const auto* t = std::get_if<sdk::TextBlock>(&block)) {
        std::string text = role == "user" ? voice::strip(t->text) : t->text;
        if (!is_white_space(text)) {
          lines.emplace_back(label_of(role == "assistant" ? chat::Who::claude : chat::Who::you),
                             trim_white_space(text));
        }
      } else if (const auto* th = std::get_if<sdk::ThinkingBlock>(&block)) {
        if (!is_white_space(th->thinking)) {
          lines.emplace_back(label_of(chat::Who::thinking), trim_white_space(th->thinking));
        }
      } else if (const auto* tool = std::get_if<sdk::ToolUseBlock>(&block)) {
        lines.emplace_back(label_of(chat::Who::tool),
                           "Requesting " + (tool->name.empty() ? std::string("a") : tool->name) + " tool.");
      } else if (const auto* result = std::get_if<sdk::ToolResultBlock>(&block)) {
        std::string text = stringify_tool_result(result->content, result->is_error);
        if (!text.empty()) {
          lines.emplace_back(label_of(chat::Who::tool_result), std::move(text));
        }
      }
    }
  }
  return lines;
}

std::vector<PromptPoint> prompt_points(const std::vector<sdk::SessionMessage>& messages) {
  std::vector<PromptPoint> points;
  for (const auto& stored : messages) {
    if (stored.type != "user" || stored.uuid.empty()) {
      continue;
    }
    std::string text;
    if (stored.text) {
      text = *stored.text;
    } else {
      // A prompt is a message of text blocks only; tool results and images are not.
      bool first = true;
      for (const auto& block : stored.content) {
        const auto* t = std::get_if<sdk::TextBlock>(&block);
        if (!t) {
          text.clear();
          break;
        }
        if (!first) {
          text += "\n\n";
        }
        text += t->text;
        first = false;
      }
    }
    if (!text.empty()) {
      points.emplace_back(stored.uuid, std::move(text));
    }
  }
  return points;
}

History load_history(const std::string& session_id, const std::string& folder) {
  History history;
  sdk::SessionReading reading = sdk::get_session_messages(session_id, folder);
  if (!reading.error.empty()) {
    history.error = std::move(reading.error);
    return history;
  }
  history.lines = format_session_messages(reading.messages);
  history.points = prompt_points(reading.messages);
  return history;
}

}  // namespace vellora
