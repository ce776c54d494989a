// Saved conversations: a folder's recent sessions for Continue and Resume, each named in one
// line, and a stored session turned into transcript lines (speaker label, text) and the
// prompts a file rewind can go back to. Also flattens any tool result to text.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent_sdk/sessions.h"

namespace vellora {

inline constexpr std::size_t SESSION_LIST_LIMIT = 50;
inline constexpr std::size_t SESSION_TITLE_MAX_CHARS = 80;
inline constexpr std::size_t TOOL_RESULT_MAX_CHARS = 4000;

// A transcript line: the speaker label and the text.
using SpeakerLine = std::pair<std::string, std::string>;

// A prompt a file rewind can go back to: the stored message's uuid and its text.
using PromptPoint = std::pair<std::string, std::string>;

// One stored conversation as the window shows it, or why it could not be read (`error` not
// empty; then `lines` and `points` are empty).
struct History {
  std::vector<SpeakerLine> lines;
  std::vector<PromptPoint> points;
  std::string error;
};

// The folder's saved sessions, newest first, at most `limit`; `error` says why listing failed.
sdk::SessionListing list_recent_sessions(const std::string& folder, std::size_t limit = SESSION_LIST_LIMIT);

// One line naming a session: "{when}  -  {title}".
std::string format_session_label(const sdk::SessionInfo& session);

// A tool result's content as text (possibly empty), marked "(error)" for an error result and
// cut after TOOL_RESULT_MAX_CHARS characters.
std::string stringify_tool_result(const nlohmann::json& content, bool is_error);

// Stored messages as transcript lines, labelled as in a live conversation; the lines take
// the messages' texts over.
std::vector<SpeakerLine> format_session_messages(std::vector<sdk::SessionMessage> messages);

// The user prompts among stored messages, oldest first, as given (not cleaned).
std::vector<PromptPoint> prompt_points(const std::vector<sdk::SessionMessage>& messages);

// The transcript lines and rewind points of the saved session `session_id` of `folder`.
History load_history(const std::string& session_id, const std::string& folder);

}  // namespace vellora
