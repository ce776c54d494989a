// The account status record in words.
#include <gtest/gtest.h>

#include "window_logic/dialogs/account_info_dialog.h"

using namespace vellora;
using nlohmann::json;

TEST(AccountInfo, RecordsBecomeASummaryAndLabelledLines) {
  const std::string unavailable = "Account info unavailable.";
  const std::string not_signed_in = "Not signed in to a Claude account.";
  struct Case {
    const char* what;
    json data;
    std::string summary, detail;
  } cases[] = {
      {"signed in with an organisation",
       {{"loggedIn", true},
        {"email", "ann@example.com"},
        {"subscriptionType", "max"},
        {"orgName", "Acme"},
        {"authMethod", "claude.ai"},
        {"apiProvider", "firstParty"}},
       "Signed in as ann@example.com. Max plan, Acme.",
       "Email: ann@example.com\nPlan: Max\nOrganisation: Acme\nAuth method: claude.ai (subscription)\n"
       "API provider: First party (Anthropic)"},
      {"no plan, an id without a name",
       {{"loggedIn", true},
        {"email", "ann@example.com"},
        {"orgId", "org-123"},
        {"orgName", ""},
        {"authMethod", "console"},
        {"apiProvider", "bedrock"}},
       "Signed in as ann@example.com. (unknown) plan.",
       "Email: ann@example.com\nPlan: (unknown)\nAuth method: Console (API key)\nAPI provider: Amazon Bedrock\n"
       "Organisation ID: org-123"},
      {"no e-mail, unlisted keys",
       {{"loggedIn", true}, {"subscriptionType", "team_premium"}, {"authMethod", "oauth_TOKEN-v2"}},
       "Signed in as (unknown email). Team Premium plan.",
       "Email: (unknown email)\nPlan: Team Premium\nAuth method: Oauth Token-V2\nAPI provider: (unknown)"},
      {"loggedIn missing",
       {{"email", "ann@example.com"}, {"subscriptionType", "pro"}},
       not_signed_in,
       "You are not signed in on this machine. Choose Log in or change account from the Claude menu to sign in."},
      {"loggedIn false",
       {{"loggedIn", false}},
       not_signed_in,
       "You are not signed in on this machine. Choose Log in or change account from the Claude menu to sign in."},
      {"an error wins",
       {{"error", "The account probe timed out."}, {"loggedIn", true}},
       unavailable,
       "The account probe timed out."},
      {"an empty error does not",
       {{"error", ""}, {"loggedIn", false}},
       not_signed_in,
       "You are not signed in on this machine. Choose Log in or change account from the Claude menu to sign in."},
      {"not a record", json::array({1, 2}), unavailable, "The response could not be read."},
  };
  for (const auto& c : cases) {
    auto [summary, detail] = format_account(c.data);
    EXPECT_EQ(summary, c.summary) << c.what;
    EXPECT_EQ(detail, c.detail) << c.what;
  }
}

TEST(AccountInfo, PrettyLabelsFromTheTableOrTheKeysOwnWords) {
  EXPECT_EQ(pretty_label(nullptr, subscription_labels()), "(unknown)");
  EXPECT_EQ(pretty_label("", subscription_labels()), "(unknown)");
  EXPECT_EQ(pretty_label("enterprise", subscription_labels()), "Enterprise");
  EXPECT_EQ(pretty_label("vertex", api_provider_labels()), "Google Vertex AI");
  EXPECT_EQ(pretty_label("api-key", auth_method_labels()), "API key");
  EXPECT_EQ(pretty_label("MAX_20x", subscription_labels()), "Max 20X");
  EXPECT_EQ(pretty_label(5, subscription_labels()), "5");
}
