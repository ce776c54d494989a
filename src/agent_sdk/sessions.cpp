#include "agent_sdk/sessions.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

#include "agent_sdk/message_body.h"
#include "text/json_ondemand.h"
#include "text/line_reader.h"
#include "agent_sdk/options.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "text/text_trim.h"

namespace vellora::sdk {

namespace fs = std::filesystem;
using platform::path_string;
using platform::to_path;

namespace {

constexpr std::size_t NAME_MAX_UNITS = 200;
// Listing reads this much of the start and of the end of each session file.
constexpr std::size_t LIST_READ_BYTES = 64 * 1024;
// The first prompt a listing keeps, in code points: enough for any note the program puts in
// front of the user's words, and for a title cut far shorter.
constexpr std::size_t FIRST_PROMPT_MAX_CHARS = 2000;
// Session files are read in blocks of this size.
constexpr std::size_t READ_BLOCK_BYTES = 1 << 20;

// Decodes one UTF-8 sequence at `at`; answers the code point and its length, or a length of
// 0 when the bytes there are not well-formed UTF-8.
std::pair<char32_t, std::size_t> decode_utf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    return {lead, 1};
  }
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  if (at + length > text.size()) {
    return {0, 0};
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) {
      return {0, 0};
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return {0, 0};
  }
  return {cp, length};
}

// The text's UTF-16 code units (a byte that is not UTF-8 counts as one unit).
std::u16string utf16_units(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    auto [cp, length] = decode_utf8(text, at);
    if (length == 0) {
      cp = static_cast<unsigned char>(text[at]);
      length = 1;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
    at += length;
  }
  return units;
}

bool is_ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The 32-bit string hash Claude Code names long project folders with, in base 36.
std::string name_hash(const std::u16string& units) {
  std::uint32_t hash = 0;
  for (char16_t unit : units) {
    hash = hash * 31u + unit;
  }
  const std::int32_t signed_hash = static_cast<std::int32_t>(hash);
  std::uint64_t magnitude = signed_hash < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(signed_hash))
                                            : static_cast<std::uint64_t>(signed_hash);
  if (magnitude == 0) {
    return "0";
  }
  std::string digits;
  while (magnitude > 0) {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % 36]);
    magnitude /= 36;
  }
  return digits;
}

std::string first_code_points(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    const auto [cp, length] = decode_utf8(text, at);
    at += length == 0 ? 1 : length;
  }
  return std::string(text.substr(0, at));
}

// A record of one line, or nothing when the line is not a JSON object even after mending its
// text.
std::optional<nlohmann::json> read_record(std::string_view line) {
  nlohmann::json record;
  std::string error;
  if (parse_record(line, record, error) || parse_record(platform::replace_invalid_utf8(line), record, error)) {
    return record;
  }
  return std::nullopt;
}

// The fields of one stored record that a conversation's reading needs, read from its line
// in one pass; only its message is built as JSON.
struct StoredRecord {
  std::optional<std::string> uuid, parent, logical_parent, type, session_id;
  bool sidechain = false, meta = false, compact_summary = false;
  MessageBody message;
};

// Reads stored records with one parser, which keeps its buffers from line to line.
class StoredRecordReader {
 public:
  // The record of one line, or nothing when the line is not a JSON object even after
  // mending its text.
  std::optional<StoredRecord> read(std::string_view line) {
    StoredRecord record;
    if (read_once(line, record)) return record;
    record = StoredRecord{};
    if (read_once(platform::replace_invalid_utf8(line), record)) return record;
    return std::nullopt;
  }

 private:
  bool read_once(std::string_view line, StoredRecord& out) {
    namespace od = simdjson::ondemand;
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    if (start == line.size() || line[start] != '{') return false;
    const std::string_view view = padded_.assign(line);
    od::document doc;
    od::object object;
    if (parser_.iterate(view.data(), view.size(), padded_.capacity()).get(doc) || doc.get_object().get(object)) {
      return false;
    }
    for (auto entry : object) {
      od::field field;
      std::string_view key;
      if (std::move(entry).get(field) || field.unescaped_key().get(key)) return false;
      od::value value = field.value();
      const auto text = [&](std::optional<std::string>& into) { return !ondemand::read_optional_text(value, into); };
      const auto boolean = [&](bool& into) { return !ondemand::read_flag(value, into); };
      bool ok = true;
      if (key == "uuid") {
        ok = text(out.uuid);
      } else if (key == "parentUuid") {
        ok = text(out.parent);
      } else if (key == "logicalParentUuid") {
        ok = text(out.logical_parent);
      } else if (key == "type") {
        ok = text(out.type);
      } else if (key == "sessionId") {
        ok = text(out.session_id);
      } else if (key == "isSidechain") {
        ok = boolean(out.sidechain);
      } else if (key == "isMeta") {
        ok = boolean(out.meta);
      } else if (key == "isCompactSummary") {
        ok = boolean(out.compact_summary);
      } else if (key == "message") {
        out.message = MessageBody{};
        if (read_message_body(value, out.message, MAX_JSON_DEPTH - 1)) return false;
      }
      if (!ok) return false;
    }
    return ondemand::at_end(doc);
  }

  simdjson::ondemand::parser parser_;
  ondemand::PaddedLine padded_;
};

bool flag(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::string> text_of(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_string()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

// The user's own words of a stored prompt record, or nothing when the record is not one:
// Claude Code's own insertions (meta records, compaction summaries, command output and the
// like, which begin with "<") and interruption markers are left out.
std::optional<std::string> prompt_of(const nlohmann::json& record) {
  if (text_of(record, "type") != "user" || flag(record, "isMeta") || flag(record, "isSidechain") ||
      flag(record, "isCompactSummary")) {
    return std::nullopt;
  }
  const auto message = record.find("message");
  if (message == record.end() || !message->is_object()) {
    return std::nullopt;
  }
  const auto content = message->find("content");
  if (content == message->end()) {
    return std::nullopt;
  }
  std::string text;
  if (content->is_string()) {
    text = content->get<std::string>();
  } else if (content->is_array()) {
    for (const auto& block : *content) {
      if (block.is_object() && text_of(block, "type") == "text") {
        text = text_of(block, "text").value_or("");
        break;
      }
    }
  }
  text = trim_white_space(text);
  if (text.empty() || text.front() == '<' || text.starts_with("[Request interrupted")) {
    return std::nullopt;
  }
  return first_code_points(text, FIRST_PROMPT_MAX_CHARS);
}

// Calls `visit` with each complete line of `chunk`; `starts_at_line` says whether the chunk
// begins at the start of a line, `ends_at_line` whether it ends at the end of one.
template <typename Visit>
void for_each_line(std::string_view chunk, bool starts_at_line, bool ends_at_line, Visit&& visit) {
  std::size_t at = 0;
  if (!starts_at_line) {
    const std::size_t newline = chunk.find('\n');
    if (newline == std::string_view::npos) {
      return;
    }
    at = newline + 1;
  }
  while (at < chunk.size()) {
    const std::size_t newline = chunk.find('\n', at);
    if (newline == std::string_view::npos && !ends_at_line) {
      return;
    }
    std::string_view line = chunk.substr(at, newline == std::string_view::npos ? std::string_view::npos : newline - at);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    visit(line);
    if (newline == std::string_view::npos) {
      return;
    }
    at = newline + 1;
  }
}

std::string read_bytes(std::ifstream& in, std::uint64_t offset, std::size_t count) {
  std::string bytes(count, '\0');
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  in.clear();
  return bytes;
}

// Fills in the titles and first prompt of a listed session from the start and the end of its
// file; false when the file shows nothing to list it by.
bool read_session_head_and_tail(const fs::path& file, std::uint64_t size, SessionInfo& info) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return false;
  }
  const auto take = [&](const nlohmann::json& record) {
    const auto type = text_of(record, "type");
    if (type == "custom-title") {
      if (auto title = text_of(record, "customTitle"); title && !title->empty()) {
        info.custom_title = title;
      }
    } else if (type == "summary") {
      if (auto summary = text_of(record, "summary"); summary && !summary->empty()) {
        info.summary = summary;
      }
    } else if (!info.first_prompt) {
      info.first_prompt = prompt_of(record);
    }
  };
  const auto visit = [&](std::string_view line) {
    // Only three kinds of record matter here: parse nothing else.
    const bool wanted = (!info.first_prompt && line.find("\"user\"") != std::string_view::npos) ||
                        line.find("\"custom-title\"") != std::string_view::npos ||
                        line.find("\"summary\"") != std::string_view::npos;
    if (!wanted) {
      return;
    }
    if (auto record = read_record(line)) {
      take(*record);
    }
  };
  if (size <= 2 * LIST_READ_BYTES) {
    const std::string all = read_bytes(in, 0, static_cast<std::size_t>(size));
    for_each_line(all, true, true, visit);
  } else {
    const std::string head = read_bytes(in, 0, LIST_READ_BYTES);
    for_each_line(head, true, false, visit);
    const std::string tail = read_bytes(in, size - LIST_READ_BYTES, LIST_READ_BYTES);
    for_each_line(tail, false, true, visit);
  }
  return info.custom_title || info.summary || info.first_prompt;
}

std::int64_t modified_ms(const fs::file_time_type& when) {
  using namespace std::chrono;
  return duration_cast<milliseconds>(file_clock::to_sys(when).time_since_epoch()).count();
}

// The folder holding the sessions of `folder`, or nothing when it has none.
std::optional<fs::path> find_project_dir(const std::string& folder) {
  const fs::path projects = to_path(claude_config_dir()) / "projects";
  std::error_code error;
  fs::path given = fs::absolute(to_path(folder), error);
  if (error) {
    given = to_path(folder);
  }
  given = given.lexically_normal();
  std::vector<std::string> candidates;
  const fs::path resolved = fs::canonical(given, error);
  if (!error) {
    candidates.push_back(path_string(resolved));
  }
  candidates.push_back(path_string(given));
  for (std::string& candidate : candidates) {
    // Claude Code runs in "C:\Project" when given "C:\Project\"; a bare root keeps its separator.
    while (candidate.size() > 1 && (candidate.back() == '/' || candidate.back() == '\\') &&
           candidate[candidate.size() - 2] != ':') {
      candidate.pop_back();
    }
    const std::string name = project_folder_name(candidate);
    const fs::path exact = projects / to_path(name);
    if (fs::is_directory(exact, error)) {
      return exact;
    }
    if (name.size() > NAME_MAX_UNITS) {
      // Another version of Claude Code may hash long names differently: take a folder that
      // shares the name's first part.
      const std::string prefix = name.substr(0, NAME_MAX_UNITS + 1);
      std::vector<fs::path> matches;
      for (fs::directory_iterator it(projects, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = path_string(it->path().filename());
        if (entry.starts_with(prefix)) {
          matches.push_back(it->path());
        }
      }
      if (!matches.empty()) {
        std::sort(matches.begin(), matches.end());
        return matches.front();
      }
    }
  }
  return std::nullopt;
}

// One record of a session file that takes part in its chain of messages.
struct ChainEntry {
  std::string parent;  // empty: the first of its chain
  bool sidechain = false;
  std::optional<SessionMessage> message;  // set for the messages a reading returns
};

}  // namespace

std::optional<SessionMessage> session_message(std::string type, std::string uuid, std::string session_id,
                                              std::string_view message_json) {
  namespace od = simdjson::ondemand;
  const simdjson::padded_string padded(message_json);
  od::parser parser;
  od::document doc;
  od::value value;
  MessageBody body;
  if (parser.iterate(padded).get(doc) || doc.get_value().get(value) || read_message_body(value, body, MAX_JSON_DEPTH) ||
      !body.present) {
    return std::nullopt;
  }
  return SessionMessage{std::move(type),      std::move(uuid),      std::move(session_id),
                        std::move(body.role), std::move(body.text), std::move(body.blocks)};
}

std::string claude_config_dir() {
  if (auto configured = platform::env_var("CLAUDE_CONFIG_DIR"); configured && !configured->empty()) {
    return *configured;
  }
  return path_string(to_path(platform::home_folder()) / ".claude");
}

std::string project_folder_name(std::string_view folder) {
  const std::u16string units = utf16_units(folder);
  std::string name;
  name.reserve(units.size());
  for (char16_t unit : units) {
    name += is_ascii_alnum(unit) ? static_cast<char>(unit) : '-';
  }
  if (name.size() > NAME_MAX_UNITS) {
    name = name.substr(0, NAME_MAX_UNITS) + "-" + name_hash(units);
  }
  return name;
}

SessionListing list_sessions(const std::string& folder, std::size_t limit) {
  SessionListing listing;
  const auto dir = find_project_dir(folder);
  if (!dir) {
    return listing;
  }
  struct Candidate {
    fs::path path;
    std::string id;
    std::int64_t modified;
    std::uint64_t size;
  };
  std::vector<Candidate> candidates;
  std::error_code error;
  fs::directory_iterator it(*dir, error);
  for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    const std::string id = path_string(path.stem());
    std::error_code entry_error;
    if (path.extension() != ".jsonl" || !valid_session_id(id) || !it->is_regular_file(entry_error)) {
      continue;
    }
    const auto modified = it->last_write_time(entry_error);
    const auto size = entry_error ? 0 : it->file_size(entry_error);
    if (entry_error) {
      continue;
    }
    candidates.push_back({path, id, modified_ms(modified), size});
  }
  if (error) {
    listing.error = "could not read " + path_string(*dir) + ": " + error.message();
    return listing;
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.modified != b.modified ? a.modified > b.modified : a.id < b.id;
  });
  for (const auto& candidate : candidates) {
    if (listing.sessions.size() >= limit) {
      break;
    }
    SessionInfo info;
    info.session_id = candidate.id;
    info.last_modified = candidate.modified;
    if (read_session_head_and_tail(candidate.path, candidate.size, info)) {
      listing.sessions.push_back(std::move(info));
    }
  }
  return listing;
}

SessionReading get_session_messages(const std::string& session_id, const std::string& folder) {
  SessionReading reading;
  if (!valid_session_id(session_id)) {
    reading.error = "not a valid conversation id";
    return reading;
  }
  const auto dir = find_project_dir(folder);
  const fs::path file = dir ? *dir / to_path(session_id + ".jsonl") : fs::path();
  std::error_code error;
  if (!dir || !fs::is_regular_file(file, error)) {
    reading.error = "no saved conversation " + session_id + " for this folder";
    return reading;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    reading.error = "could not open " + path_string(file);
    return reading;
  }

  std::unordered_map<std::string, std::size_t> by_uuid;
  std::vector<ChainEntry> entries;
  {
    // Room for a record every few hundred bytes, so a long file is not rehashed as it grows.
    const std::uintmax_t bytes = fs::file_size(file, error);
    const std::size_t guess = error ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(bytes / 512, 1u << 20));
    by_uuid.reserve(guess);
    entries.reserve(guess);
  }
  StoredRecordReader reader;
  const auto take = [&](std::string_view line) {
    auto record = reader.read(line);
    if (!record) {
      return;
    }
    auto& uuid = record->uuid;
    if (!uuid || uuid->empty()) {
      return;
    }
    ChainEntry entry;
    entry.parent = record->parent.value_or("");
    if (entry.parent.empty()) {
      // A compaction starts a new chain that names the message it continues.
      entry.parent = record->logical_parent.value_or("");
    }
    entry.sidechain = record->sidechain;
    const auto& type = record->type;
    if ((type == "user" || type == "assistant") && !entry.sidechain && !record->meta && !record->compact_summary &&
        record->message.present) {
      auto& body = record->message;
      entry.message = SessionMessage{*type,
                                     *uuid,
                                     record->session_id.value_or(session_id),
                                     std::move(body.role),
                                     std::move(body.text),
                                     std::move(body.blocks)};
    }
    const auto known = by_uuid.find(*uuid);
    if (known != by_uuid.end()) {
      entries[known->second] = std::move(entry);  // a record written again replaces the first
      return;
    }
    by_uuid.emplace(std::move(*uuid), entries.size());
    entries.push_back(std::move(entry));
  };
  LineReader lines(
      take, [](std::size_t) {}, MAX_RECORD_BYTES);
  std::string block(READ_BLOCK_BYTES, '\0');
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = in.gcount();
    if (got <= 0) {
      break;
    }
    lines.feed(std::string_view(block.data(), static_cast<std::size_t>(got)));
  }
  lines.finish();
  if (in.bad()) {
    reading.error = "could not read " + path_string(file);
    return reading;
  }

  // Walk from the latest record of the main chain back to its first; a parent that was lost
  // (a malformed line) is bridged by the record written before.
  std::size_t leaf = entries.size();
  while (leaf > 0 && entries[leaf - 1].sidechain) {
    --leaf;
  }
  std::vector<std::size_t> path;
  std::unordered_set<std::size_t> seen;
  for (std::size_t at = leaf; at > 0;) {
    const std::size_t index = at - 1;
    if (!seen.insert(index).second) {
      break;
    }
    const ChainEntry& entry = entries[index];
    if (entry.message) {
      path.push_back(index);
    }
    if (entry.parent.empty()) {
      break;
    }
    const auto parent = by_uuid.find(entry.parent);
    if (parent != by_uuid.end()) {
      at = parent->second + 1;
      continue;
    }
    at = index;
    while (at > 0 && entries[at - 1].sidechain) {
      --at;
    }
  }
  reading.messages.reserve(path.size());
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    reading.messages.push_back(std::move(*entries[*it].message));
  }
  return reading;
}

}  // namespace vellora::sdk
