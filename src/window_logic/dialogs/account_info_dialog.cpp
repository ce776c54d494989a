#include "window_logic/dialogs/account_info_dialog.h"

#include "text/json_fields.h"

namespace vellora {
namespace {

// A field as text: a string as it is, anything else as JSON; nothing when missing or null.
std::string text_of(const nlohmann::json& data, const char* key) { return as_text(field_or_null(data, key)); }

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }

// Each word with a capital first letter and lower-case others; a word begins after any
// character that is not a letter.
std::string capitalise_words(const std::string& text) {
  std::string out;
  bool in_word = false;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80 && is_letter(c)) {
      bool upper = c >= 'A' && c <= 'Z';
      if (!in_word && !upper) c = static_cast<unsigned char>(c - 'a' + 'A');
      if (in_word && upper) c = static_cast<unsigned char>(c - 'A' + 'a');
    }
    out += static_cast<char>(c);
    in_word = is_letter(c);
  }
  return out;
}

bool truthy(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value != 0;
  if (value.is_string() || value.is_array() || value.is_object()) return !value.empty();
  return false;
}

}  // namespace

const LabelTable& subscription_labels() {
  static const LabelTable labels = {
      {"team", "Team"}, {"pro", "Pro"}, {"max", "Max"}, {"enterprise", "Enterprise"}, {"free", "Free"}};
  return labels;
}

const LabelTable& auth_method_labels() {
  static const LabelTable labels = {{"claude.ai", "claude.ai (subscription)"},
                                    {"console", "Console (API key)"},
                                    {"api-key", "API key"},
                                    {"bedrock", "Amazon Bedrock"},
                                    {"vertex", "Google Vertex AI"}};
  return labels;
}

const LabelTable& api_provider_labels() {
  static const LabelTable labels = {
      {"firstParty", "First party (Anthropic)"}, {"bedrock", "Amazon Bedrock"}, {"vertex", "Google Vertex AI"}};
  return labels;
}

std::string pretty_label(const nlohmann::json& value, const LabelTable& table) {
  if (value.is_null()) return "(unknown)";
  std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  if (text.empty()) return "(unknown)";
  if (auto it = table.find(text); it != table.end()) return it->second;
  for (char& c : text)
    if (c == '_') c = ' ';
  return capitalise_words(text);
}

std::pair<std::string, std::string> format_account(const nlohmann::json& data) {
  const std::string unavailable = "Account info unavailable.";
  if (!data.is_object()) return {unavailable, "The response could not be read."};
  if (std::string error = text_of(data, "error"); !error.empty()) return {unavailable, error};
  if (!truthy(data.value("loggedIn", nlohmann::json()))) {
    return {"Not signed in to a Claude account.",
            "You are not signed in on this machine. Choose Log in or change account from the Claude menu to sign in."};
  }
  auto field = [&](const char* key) { return data.value(key, nlohmann::json()); };
  std::string email = text_of(data, "email");
  if (email.empty()) email = "(unknown email)";
  std::string plan = pretty_label(field("subscriptionType"), subscription_labels());
  std::string org = text_of(data, "orgName");
  std::string auth = pretty_label(field("authMethod"), auth_method_labels());
  std::string provider = pretty_label(field("apiProvider"), api_provider_labels());
  std::string org_id = text_of(data, "orgId");

  std::string summary = "Signed in as " + email + ". " + plan + " plan" + (org.empty() ? "" : ", " + org) + ".";
  std::string detail = "Email: " + email + "\nPlan: " + plan;
  if (!org.empty()) detail += "\nOrganisation: " + org;
  detail += "\nAuth method: " + auth + "\nAPI provider: " + provider;
  if (!org_id.empty()) detail += "\nOrganisation ID: " + org_id;
  return {summary, detail};
}

}  // namespace vellora
