#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/com.h"

using namespace vellora::platform;

namespace {
// An object that counts the releases it is given.
struct Counted : IUnknown {
  int releases = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(++releases); }
};
}  // namespace

TEST(Com, APointerIsReleasedOnceWhereverItsOwnershipEnds) {
  Counted first, second;
  {
    ComPtr<IUnknown> held;
    EXPECT_FALSE(held);
    *held.put() = &first;
    EXPECT_EQ(held.get(), &first);
    *held.put() = &second;
    EXPECT_EQ(first.releases, 1) << "refilling releases what was held";
    ComPtr<IUnknown> moved(std::move(held));
    EXPECT_FALSE(held);
    EXPECT_EQ(second.releases, 0) << "a move hands over without releasing";
    held = std::move(moved);
    held.reset();
    held.reset();
    EXPECT_EQ(second.releases, 1);
  }
  EXPECT_EQ(first.releases, 1);
  EXPECT_EQ(second.releases, 1) << "nothing more on destruction";
}

TEST(Com, TextsCrossAsBstrs) {
  const Bstr made(L"caf\u00e9 \U0001F600");
  ASSERT_NE(made.get(), nullptr);
  EXPECT_EQ(SysStringLen(made.get()), 7u);
  EXPECT_EQ(take_bstr(SysAllocString(made.get())), "caf\xc3\xa9 \xf0\x9f\x98\x80");
  EXPECT_EQ(take_bstr(SysAllocString(L"")), "");
  EXPECT_EQ(take_bstr(nullptr), "");
}
