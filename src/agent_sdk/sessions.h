// Claude Code's saved sessions, read from its own files: every session of a folder is a JSON
// lines file <config folder>/projects/<encoded folder>/<session id>.jsonl. Lists a folder's
// sessions and reads one session's conversation back as user and assistant messages. Only
// ids that pass valid_session_id (agent_sdk/options.h) ever become part of a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent_sdk/message_body.h"
#include "agent_sdk/messages.h"

namespace vellora::sdk {

// Records longer than this are skipped when a session file is read.
inline constexpr std::size_t MAX_RECORD_BYTES = 64u * 1024u * 1024u;

// One saved session as listed.
struct SessionInfo {
  std::string session_id;
  std::int64_t last_modified = 0;           // milliseconds since the epoch
  std::optional<std::string> custom_title;  // the title the user gave it
  std::optional<std::string> summary;       // Claude Code's summary
  std::optional<std::string> first_prompt;  // the user's first prompt
  bool operator==(const SessionInfo&) const = default;
};

// One stored message of a session's conversation, its content read into the same blocks as
// a live message's (tool inputs and results as JSON).
struct SessionMessage {
  std::string type;  // "user" or "assistant"
  std::string uuid;
  std::string session_id;
  std::string role;                 // the message's role
  std::optional<std::string> text;  // content given as one text
  std::vector<Block> content;       // otherwise its blocks
};

// A stored message from the JSON text of its record's `message`; nothing when that is not a
// JSON object.
std::optional<SessionMessage> session_message(std::string type, std::string uuid, std::string session_id,
                                              std::string_view message_json);

// A listing, newest first, or the reason it failed (`error` not empty).
struct SessionListing {
  std::vector<SessionInfo> sessions;
  std::string error;
};

// A session's messages, oldest first, or the reason they could not be read (`error` not empty).
struct SessionReading {
  std::vector<SessionMessage> messages;
  std::string error;
};

// Claude Code's configuration folder: CLAUDE_CONFIG_DIR when set, else ".claude" in the
// user's home folder.
std::string claude_config_dir();

// The name of the folder under "projects" that holds the sessions of `folder` (an absolute
// path): every UTF-16 code unit that is not an ASCII letter or digit becomes "-", and a name
// longer than 200 keeps its first 200 followed by "-" and a hash of the path.
std::string project_folder_name(std::string_view folder);

// The saved sessions of `folder`, newest first, at most `limit`. A folder with no saved
// sessions gives an empty listing.
SessionListing list_sessions(const std::string& folder, std::size_t limit);

// The conversation of the saved session `session_id` of `folder`: the user and assistant
// messages on the path from its latest message back to its first, oldest first. Malformed
// records and records over MAX_RECORD_BYTES are skipped; text that is not UTF-8 is mended.
SessionReading get_session_messages(const std::string& session_id, const std::string& folder,
                                    ToolInputs inputs = ToolInputs::kept);

// Reads the bytes of one session file, given in pieces of any size, into its conversation
// (as get_session_messages does). Each record is read once, in place in the parser's own
// buffer, and only into what the conversation needs: the links between records, and the
// user and assistant messages that can be part of it, which go to `take` as they are read.
class SessionFileParser {
 public:
  // Takes each message that may be part of the conversation, in the order of the file; the
  // first given is number 0, the next 1, and so on.
  using Take = std::function<void(SessionMessage&& message)>;

  // `session_id` names the messages whose record does not; `expected_bytes`, the file's
  // size when known, sizes the parser's tables once.
  SessionFileParser(std::string session_id, Take take, ToolInputs inputs = ToolInputs::kept,
                    std::size_t expected_bytes = 0);
  ~SessionFileParser();
  SessionFileParser(const SessionFileParser&) = delete;
  SessionFileParser& operator=(const SessionFileParser&) = delete;

  // Room for at least `want` more bytes, to be filled and then handed over with commit().
  char* room(std::size_t want);
  // Takes the `bytes` written at room() and reads every line they complete.
  void commit(std::size_t bytes);
  // Copies `bytes` in and commits them.
  void feed(std::string_view bytes);
  // The file has ended: reads a last line without a line break and answers the numbers of
  // the taken messages that make up the conversation, oldest first. Call once.
  std::vector<std::uint32_t> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The numbers (as SessionFileParser gives them) of the messages of a saved session's
// conversation, oldest first, or the reason it could not be read (`error` not empty).
struct SessionPath {
  std::vector<std::uint32_t> messages;
  std::string error;
};

// Reads the saved session `session_id` of `folder` as get_session_messages does, handing
// each message that may be part of its conversation to `take` as it is read.
SessionPath read_session(const std::string& session_id, const std::string& folder, const SessionFileParser::Take& take,
                         ToolInputs inputs = ToolInputs::kept);

}  // namespace vellora::sdk
