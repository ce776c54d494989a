#include "selfdrive/pace.h"

#include <thread>

namespace vellora::selfdrive {
namespace {

class RealPace final : public Pace {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(Seconds wait) override { std::this_thread::sleep_for(wait); }
};

}  // namespace

Pace& real_pace() {
  static RealPace pace;
  return pace;
}

}  // namespace vellora::selfdrive
