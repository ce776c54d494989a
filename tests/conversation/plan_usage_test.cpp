#include "conversation/plan_usage.h"

#include <gtest/gtest.h>

#include "conversation/local_clock.h"

namespace vellora::plan_usage {
namespace {

using nlohmann::json;

using testing::local_epoch;

Snapshot parsed(const char* text) {
  auto snap = parse(json::parse(text));
  EXPECT_TRUE(snap) << text;
  return snap.value_or(Snapshot{});
}

TEST(PlanUsage, ParseOrdersWindowsAndReadsFractions) {
  const auto snap = parsed(R"({"status": "allowed", "rateLimitType": "five_hour",
      "unifiedWindows": {"mystery_window": {"utilization": 0.1},
                         "seven_day": {"utilization": "0.25", "resetsAt": 2000},
                         "skipped": 7,
                         "five_hour": {"utilization": -0.2, "resetsAt": "1000"},
                         "overage": {"utilization": true}}})");
  EXPECT_EQ(snap.status, "allowed");
  EXPECT_EQ(snap.limit_type, "five_hour");
  ASSERT_EQ(snap.windows.size(), 4u);
  EXPECT_EQ(snap.windows[0], (Window{"five_hour", 0.0, 1000.0}));   // negative raised to 0
  EXPECT_EQ(snap.windows[1], (Window{"seven_day", 0.25, 2000.0}));  // numeric text
  EXPECT_EQ(snap.windows[2], (Window{"overage", std::nullopt, std::nullopt}));
  EXPECT_EQ(snap.windows[3].key, "mystery_window");
}

TEST(PlanUsage, ParseFallsBackToTheSingleWindowFields) {
  const auto snap = parsed(R"({"status": "allowed_warning", "rateLimitType": "five_hour",
                               "utilization": 0.5, "resetsAt": 1234})");
  ASSERT_EQ(snap.windows.size(), 1u);
  EXPECT_EQ(snap.windows[0], (Window{"five_hour", 0.5, 1234.0}));
  EXPECT_EQ(parsed(R"({"status": "allowed"})").windows.size(), 0u);
}

TEST(PlanUsage, ParseRefusesRecordsWithoutStatus) {
  for (const char* text :
       {R"({"rateLimitType": "five_hour"})", R"({"status": ""})", R"({"status": 3})", "[]", "null"}) {
    EXPECT_FALSE(parse(json::parse(text))) << text;
  }
}

TEST(PlanUsage, WindowNames) {
  EXPECT_EQ(window_name("five_hour"), "Five hour limit");
  EXPECT_EQ(window_name("seven_day_sonnet"), "Weekly Sonnet limit");
  EXPECT_EQ(window_name("overage"), "Extra usage");
  EXPECT_EQ(window_name("THIRTY_DAY_total"), "Thirty day total");
  EXPECT_EQ(window_name(""), "Usage");
}

TEST(PlanUsage, ResetTimesInWords) {
  const double friday = local_epoch(2026, 10, 30, 8, 0);
  struct Case {
    double reset;
    const char* words;
  } cases[] = {
      {local_epoch(2026, 10, 30, 15, 30), "at 3:30 PM"},
      {local_epoch(2026, 10, 30, 0, 5), "at 12:05 AM"},  // earlier today
      {local_epoch(2026, 10, 30, 12, 0), "at 12 PM"},
      {local_epoch(2026, 10, 31, 9, 0), "tomorrow at 9 AM"},
      {local_epoch(2026, 11, 3, 8, 0), "on Tuesday at 8 AM"},
      {local_epoch(2026, 11, 5, 23, 59), "on Thursday at 11:59 PM"},
      {local_epoch(2026, 11, 6, 8, 0), "on 6th November at 8 AM"},
      {local_epoch(2026, 11, 10, 8, 0), "on 10th November at 8 AM"},
      {local_epoch(2027, 1, 1, 0, 0), "on 1st January at 12 AM"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_reset(c.reset, friday), c.words) << c.words;
  }
  EXPECT_EQ(describe_reset(std::nullopt, friday), "");
  EXPECT_EQ(describe_reset(0.0, friday), "");
}

TEST(PlanUsage, OrdinalDays) {
  const double start = local_epoch(2026, 1, 1, 12, 0) - 30.0 * 86400;
  const std::pair<int, const char*> cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                               {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                               {22, "22nd"}, {23, "23rd"}, {31, "31st"}};
  for (const auto& [day, ordinal] : cases) {
    EXPECT_EQ(describe_reset(local_epoch(2026, 1, day, 10, 0), start),
              std::string("on ") + ordinal + " January at 10 AM");
  }
}

TEST(PlanUsage, DescribeSummarisesEveryWindow) {
  const double now = local_epoch(2026, 10, 30, 8, 0);
  Snapshot snap{"allowed",
                "five_hour",
                {{"five_hour", 0.125, local_epoch(2026, 10, 30, 15, 30)},
                 {"seven_day", 0.375, std::nullopt},
                 {"seven_day_opus", std::nullopt, std::nullopt}}};
  EXPECT_EQ(describe(snap, now),
            "Five hour limit: 12 percent used, resets at 3:30 PM. Weekly limit: 38 percent used. "
            "Weekly Opus limit: usage not reported.");
  EXPECT_EQ(describe(Snapshot{"allowed", std::nullopt, {}}, now), "Claude did not report any usage figures.");
}

TEST(PlanUsage, DescribeARefusal) {
  const double now = local_epoch(2026, 10, 30, 8, 0);
  Snapshot rejected{"rejected", "five_hour", {{"five_hour", 1.0, local_epoch(2026, 10, 30, 9, 0)}}};
  EXPECT_EQ(describe(rejected, now), "Five hour limit reached. Five hour limit: 100 percent used, resets at 9 AM.");
  // The limit's reset has passed since the figure came: no "reached".
  EXPECT_EQ(describe(rejected, local_epoch(2026, 10, 30, 10, 0)), "Five hour limit: has reset since the last figure.");
}

TEST(PlanUsage, BriefStatusField) {
  const Snapshot both{"allowed", "five_hour", {{"seven_day", 0.605, 1.0}, {"five_hour", 0.5, 1.0}}};
  const Snapshot unreported{"allowed", "five_hour", {{"five_hour", std::nullopt, 1.0}, {"overage", 0.9, 1.0}}};
  EXPECT_EQ(brief(std::nullopt, 34.4), "Usage: context 34%");
  EXPECT_EQ(brief(std::nullopt, std::nullopt), "Usage: after first reply");
  EXPECT_EQ(brief(unreported, std::nullopt), "Usage: not reported");
  EXPECT_EQ(brief(both, 12.5), "Usage: context 12%, 5 hour 50%, week 60%");
}

TEST(PlanUsage, AlertOnlyOnEnteringAWarningOrRefusal) {
  const double now = local_epoch(2026, 10, 30, 8, 0);
  const Snapshot warning{"allowed_warning", "five_hour", {{"five_hour", 0.85, local_epoch(2026, 10, 30, 15, 30)}}};
  const Snapshot allowed{"allowed", "five_hour", {{"five_hour", 0.2, std::nullopt}}};
  EXPECT_EQ(alert(std::nullopt, warning, now),
            "Approaching your five hour limit, 85 percent used. It resets at 3:30 PM.");
  EXPECT_EQ(alert(warning, warning, now), std::nullopt);
  EXPECT_EQ(alert(warning, allowed, now), std::nullopt);
  EXPECT_EQ(alert(allowed, warning, now), "Approaching your five hour limit, 85 percent used. It resets at 3:30 PM.");

  const Snapshot weekly{"rejected", "seven_day", {{"seven_day", std::nullopt, std::nullopt}}};
  EXPECT_EQ(alert(warning, weekly, now), "Weekly limit reached.");
  const Snapshot warning_unknown{"allowed_warning", "seven_day_opus", {}};
  EXPECT_EQ(alert(std::nullopt, warning_unknown, now), "Approaching your weekly opus limit.");
}

}  // namespace
}  // namespace vellora::plan_usage
