// What the window's behaviour asks of the window's engine: a small interface the window
// fills with its real engine and tests fill with a recorder.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vellora {

class EngineLink {
 public:
  virtual ~EngineLink() = default;
  // False while the engine cannot take a prompt (not yet connecting).
  virtual bool send(const std::string& text) = 0;
  virtual bool is_busy() const = 0;
  virtual void interrupt() = 0;
  virtual void request_context_usage(const nlohmann::json& token) = 0;
  // Changes of the session's settings; each answers later as an engine event when refused.
  virtual void set_permission_mode(const std::string& mode) = 0;
  virtual void set_model(const std::optional<std::string>& model) = 0;
  virtual void set_effort(const std::optional<std::string>& level) = 0;
  // Requests about the conversation; each answers later as an engine event (file
  // suggestions, a task action, a rewind).
  virtual void suggest_files(const std::string& query) = 0;
  virtual void task_output(const std::string& task_id) = 0;
  virtual void stop_task(const std::string& task_id) = 0;
  virtual void background_foreground_tasks() = 0;
  virtual void rewind_files(const std::string& prompt_uuid, bool dry_run) = 0;
};

}  // namespace vellora
