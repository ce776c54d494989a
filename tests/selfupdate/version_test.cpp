// Version order: reading, refusing and ordering versions as the index's publisher does.
#include <gtest/gtest.h>

#include <unordered_set>

#include "selfupdate/update_version.h"

namespace vellora::selfupdate {
namespace {

std::optional<UpdateVersion> v(const char* text) { return UpdateVersion::parse(text); }

TEST(UpdateVersionParse, ReadsTheThreeNumbersLabelAndText) {
  struct Case {
    const char* input;
    const char* major;
    const char* minor;
    const char* patch;
    std::vector<std::string> label;
    const char* text;
  } cases[] = {
      {"1.0.0", "1", "0", "0", {}, "1.0.0"},
      {"1.0.0-beta.23", "1", "0", "0", {"beta", "23"}, "1.0.0-beta.23"},
      {"  1.0.0\t\n", "1", "0", "0", {}, "1.0.0"},  // white space around
      {"1.0.0+7", "1", "0", "0", {}, "1.0.0"},      // build metadata cut off
      {"1.0.0-beta+exp.sha", "1", "0", "0", {"beta"}, "1.0.0-beta"},
      {"1.2.3-rc-1", "1", "2", "3", {"rc-1"}, "1.2.3-rc-1"},  // later hyphens belong to the label
      {"01.2.3", "1", "2", "3", {}, "01.2.3"},                // leading zeros read by value
      {"1.0.0-a+b+c", "1", "0", "0", {"a"}, "1.0.0-a"},
      // Numbers far past any machine word keep their exact value.
      {"123456789012345678901234567890.0.00000000000000000000042",
       "123456789012345678901234567890",
       "0",
       "42",
       {},
       "123456789012345678901234567890.0.00000000000000000000042"},
  };
  for (const Case& c : cases) {
    auto got = v(c.input);
    ASSERT_TRUE(got) << c.input;
    EXPECT_EQ(got->major(), c.major) << c.input;
    EXPECT_EQ(got->minor(), c.minor) << c.input;
    EXPECT_EQ(got->patch(), c.patch) << c.input;
    EXPECT_EQ(got->prerelease(), c.label) << c.input;
    EXPECT_EQ(got->text(), c.text) << c.input;
  }
}

TEST(UpdateVersionParse, RefusesEveryMalformedText) {
  const char* refused[] = {
      "",
      "   ",
      "1.0",
      "1.0.0.0",
      "v1.0.0",
      "1.0.0-",
      "1.0.0-beta..1",
      "1.0.0-.beta",
      "1.0.0-beta.",
      "-1.0.0",
      "1.-1.0",
      "1.0.-0",
      "+1.0.0",
      "1..0",
      "1.0.",
      ".1.0.0",
      "1. 0.0",
      "1.0.0 -beta",
      "1.0.x",
      "1,0,0",
      "a.b.c",
      "\xd9\xa1.0.0" /* an Arabic-Indic digit one */,
      "\xef\xbc\x91.0.0" /* fullwidth */,
      "1.0.0-a\\..\\x",
      "+",
      "-",
      "1.0.0-a..b",
      "1.0.0-beta.1.",
  };
  for (const char* text : refused) EXPECT_FALSE(v(text)) << "'" << text << "'";
  EXPECT_TRUE(v("1.0.0--"));                // label "-": one identifier made of a hyphen
  EXPECT_EQ(v("1.0.0+")->text(), "1.0.0");  // empty build metadata is still cut off
  EXPECT_FALSE(UpdateVersion::parse(std::optional<std::string>()));
  EXPECT_FALSE(UpdateVersion::parse(static_cast<const char*>(nullptr)));
}

TEST(UpdateVersionOrder, FollowsThePublishersRules) {
  // Each pair: the first is less than the second, and not the other way round.
  const std::pair<const char*, const char*> less[] = {
      {"1.0.0-beta.2", "1.0.0-beta.10"},  // numeric identifiers by value
      {"1.0.0-beta.2", "1.0.0-beta.rc"},  // numeric before text
      {"1.0.0-beta", "1.0.0-beta.1"},     // fewer identifiers first
      {"1.0.0-rc.1", "1.0.0"},            // pre-release before the release
      {"1.0.0", "1.0.1"},
      {"1.9.0", "1.10.0"},
      {"9.0.0", "10.0.0"},
      {"0.0.9", "0.1.0"},
      {"1.0.0-Beta", "1.0.0-alpha"},  // character codes: upper case first
      {"1.0.0-alpha", "1.0.0-alpha0"},
      {"1.0.0-9", "1.0.0-a"},
      {"1.0.0-beta.9999999999999999999999", "1.0.0-beta.10000000000000000000000"},
      {"18446744073709551615.0.0", "18446744073709551616.0.0"},  // past 64 bits, by value
      {"99999999999999999999999999.0.0", "100000000000000000000000000.0.0"},
      {"1.0.0-rc.1", "2.0.0-alpha"},
  };
  for (auto [a, b] : less) {
    auto x = v(a), y = v(b);
    ASSERT_TRUE(x && y) << a << " " << b;
    EXPECT_TRUE(*x < *y) << a << " < " << b;
    EXPECT_FALSE(*y < *x) << b << " < " << a;
    EXPECT_TRUE(*y > *x) << b << " > " << a;
    EXPECT_FALSE(*x > *y);
    EXPECT_TRUE(*x <= *y);
    EXPECT_TRUE(*y >= *x);
    EXPECT_FALSE(*x >= *y);
    EXPECT_FALSE(*x == *y);
  }
}

TEST(UpdateVersionOrder, EqualityUsesValuesOfNumbersButIdentifiersAsWritten) {
  EXPECT_EQ(*v("01.2.3"), *v("1.2.3"));
  EXPECT_EQ(*v("1.0.0+7"), *v("1.0.0"));
  EXPECT_EQ(*v("1.0.0-beta+x"), *v("1.0.0-beta+y"));
  EXPECT_EQ(std::hash<UpdateVersion>{}(*v("01.2.3")), std::hash<UpdateVersion>{}(*v("1.2.3")));
  EXPECT_FALSE(*v("1.0.0") < *v("1.0.0"));
  EXPECT_TRUE(*v("1.0.0") <= *v("1.0.0"));

  // Unequal, yet neither is less: each counts as greater than the other.
  auto a = *v("1.0.0-beta.01"), b = *v("1.0.0-beta.1");
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_TRUE(a > b);
  EXPECT_TRUE(b > a);
  // That first differing pair decides, whatever follows it.
  EXPECT_FALSE(*v("1.0.0-beta.01.a") < *v("1.0.0-beta.1.b"));
  EXPECT_FALSE(*v("1.0.0-beta.1.b") < *v("1.0.0-beta.01.a"));

  std::unordered_set<UpdateVersion> set{*v("1.2.3"), *v("01.2.3"), *v("1.2.3-a")};
  EXPECT_EQ(set.size(), 2u);
}

TEST(UpdateVersionTrack, ComesFromTheVersionItself) {
  EXPECT_EQ(v("1.0.0-beta.3")->track(), "beta");
  EXPECT_TRUE(v("1.0.0-beta.3")->is_prerelease());
  EXPECT_EQ(v("2.0.0")->track(), "stable");
  EXPECT_EQ(v("2.0.0+build.5")->track(), "stable");
  EXPECT_FALSE(v("2.0.0")->is_prerelease());
}

}  // namespace
}  // namespace vellora::selfupdate
