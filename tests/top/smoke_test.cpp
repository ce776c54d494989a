#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

TEST(Toolchain, JsonRoundTrip) {
  auto j = nlohmann::json::parse(R"({"a":[1,2,"\u00e9"]})");
  EXPECT_EQ(j["a"][2].get<std::string>(), "\xc3\xa9");
}
