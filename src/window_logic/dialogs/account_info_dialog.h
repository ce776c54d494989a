// The signed-in Claude account in words: Claude Code's account status record turned into a
// one-line summary and a labelled list, for the Account info dialog.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <utility>

namespace vellora {

using LabelTable = std::map<std::string, std::string>;

// Plan keys (`subscriptionType`), sign-in methods (`authMethod`) and model providers
// (`apiProvider`) as the user reads them.
const LabelTable& subscription_labels();
const LabelTable& auth_method_labels();
const LabelTable& api_provider_labels();

// A field's value as words: "(unknown)" when missing or empty, the table's label for one
// of its keys, else the value with underscores as spaces and each word capitalised.
std::string pretty_label(const nlohmann::json& value, const LabelTable& table);

// The summary and the detail lines (joined by line breaks) for a status record, which may
// hold only `error`, the sentence of a failed probe.
std::pair<std::string, std::string> format_account(const nlohmann::json& data);

}  // namespace vellora
