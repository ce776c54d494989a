// Which of Claude's tool requests the Assistant lets through without asking aloud (those
// that only read, and edits inside the conversation's folder), the spoken question for
// the others, and the reading of the user's spoken answer. Pure functions; any thread.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vellora::voice {

// Claude Code's built-in tools that only read.
inline constexpr std::array<std::string_view, 11> READ_ONLY_TOOLS = {"LS",
                                                                     "Glob",
                                                                     "Grep",
                                                                     "Read",
                                                                     "WebFetch",
                                                                     "TodoWrite",
                                                                     "WebSearch",
                                                                     "BashOutput",
                                                                     "NotebookRead",
                                                                     "ReadMcpResourceTool",
                                                                     "ListMcpResourcesTool"};

// Editing tools, let through only inside the conversation's folder.
inline constexpr std::array<std::string_view, 4> EDIT_TOOLS = {"Edit", "Write", "MultiEdit", "NotebookEdit"};

// Command tools: an "always" for one of them moves the conversation to the Auto mode.
inline constexpr std::array<std::string_view, 2> COMMANDS = {"Bash", "PowerShell"};

// A connector's own word on one of its tools.
inline constexpr std::string_view READS = "reads";
inline constexpr std::string_view CHANGES = "changes";

// What a spoken answer means; `ALWAYS` is yes to this tool for the rest of the conversation.
inline constexpr std::string_view YES = "yes";
inline constexpr std::string_view NO = "no";
inline constexpr std::string_view ALWAYS = "always";

// Claude Code's prefix on the server names of connectors brought in from the user's account
// in the vendor's web app.
inline constexpr std::string_view ACCOUNT_CONNECTOR_PREFIX = "claude_ai_";

// The longest answer that can count as a plain yes, in words.
inline constexpr std::size_t MAX_YES_WORDS = 4;

// The words of a name or a sentence: split between a lower-case letter or digit and a
// capital after it, lower-cased, and cut at every run of characters that are neither
// letters nor digits.
std::vector<std::string> name_words(std::string_view text);

// The reason a request needs no question (a short phrase for the log), or nothing when the
// user must be asked. `tool_input` is the request's input record, `edit_folders` the
// folders the editing tools may write in unasked, `label` `READS`, `CHANGES` or empty.
std::optional<std::string> auto_allowed(std::string_view tool_name, const nlohmann::json& tool_input,
                                        const std::vector<std::string>& edit_folders, std::string_view label = {});

// From Claude Code's MCP status: each labelled connector tool's full name, with `READS` or
// `CHANGES`. Servers that annotate none of their tools give no labels.
std::map<std::string, std::string> tool_labels(const nlohmann::json& status);

// A server or tool name as Claude Code writes it into a tool's full name: every character
// other than an ASCII letter, a digit, "_" or "-" becomes "_".
std::string tool_name_part(std::string_view name);

// The request as one spoken sentence followed by "Shall I go ahead?".
std::string question(std::string_view tool_name, const nlohmann::json& tool_input);

// `YES`, `NO` or `ALWAYS` for what the user said; whatever is not clearly a yes is a no.
std::string_view parse_answer(std::string_view text);

// The message Claude is given for a spoken no, quoting the user's words when there were any.
std::string denial(std::string_view text);

}  // namespace vellora::voice
