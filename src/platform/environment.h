// This process's environment variables and the user's home folder, as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellora::platform {

// The value of the environment variable `name`, or nothing when it is not set.
std::optional<std::string> env_var(const std::string& name);

// Sets the environment variable `name` of this process to `value`, or removes it when `value`
// is nothing; child processes started later inherit the change.
void set_env_var(const std::string& name, const std::optional<std::string>& value);

// A copy of every variable of this process, in the system's order.
std::vector<std::pair<std::string, std::string>> all_env_vars();

// Sets `name` in the copied environment `env` to `value`, or takes it out when `value` is
// null. Names are matched without regard to case, as Windows does.
void set_variable(std::vector<std::pair<std::string, std::string>>& env, const std::string& name,
                  const std::string* value);

// The user's home folder (the profile folder on Windows); empty when none can be found.
std::string home_folder();

}  // namespace vellora::platform
