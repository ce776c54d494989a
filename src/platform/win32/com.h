// Raw COM calls without generated wrappers: an interface pointer whose methods are called
// by their slot in its function table, and the Windows GUID parsed from its braced text.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <unknwn.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace vellora::platform {

// The Windows GUID layout, passed to COM and shell calls by address.
struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};

  bool operator==(const Guid&) const = default;
  const GUID* get() const { return reinterpret_cast<const GUID*>(this); }
};
static_assert(sizeof(Guid) == sizeof(GUID));

// Whether a system GUID holds the same 16 bytes as `g`.
bool same_guid(const GUID& a, const Guid& g);

// A GUID from "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"; throws std::invalid_argument
// "bad guid {text}" for a text CLSIDFromString rejects.
Guid guid(const std::string& text);

// A failed COM call (carrying its slot and result code), or a null interface pointer.
class ComError : public std::runtime_error {
 public:
  explicit ComError(const std::string& what, int slot = -1, HRESULT code = 0)
      : std::runtime_error(what), slot_(slot), code_(code) {}
  int slot() const { return slot_; }
  HRESULT code() const { return code_; }

 private:
  int slot_;
  HRESULT code_;
};

// The message of a failed call: "COM call {index} failed: 0x" and eight hex digits.
std::string com_call_message(int index, HRESULT code);

// An interface pointer called by slot. Error is the kind a failure raises; a caller with
// failures of its own derives from BasicInterface<ItsError>. Slots count QueryInterface 0,
// AddRef 1 and Release 2 first. Used and released on the thread that obtained it.
template <class Error = ComError>
class BasicInterface {
 public:
  explicit BasicInterface(void* pointer) : pointer_(pointer) {
    if (!pointer_) throw Error("null interface pointer");
  }
  BasicInterface(const BasicInterface&) = delete;
  BasicInterface& operator=(const BasicInterface&) = delete;
  ~BasicInterface() { release(); }

  // Calls slot `index` with the prototype `Proto` (for example HRESULT(void*, int*), the
  // interface pointer first). Every result other than S_OK raises Error, S_FALSE included.
  template <class Proto, class... Args>
  void call(int index, Args&&... args) {
    HRESULT hr = result_of<Proto>(index, std::forward<Args>(args)...);
    if (hr != S_OK) throw Error(com_call_message(index, hr), index, hr);
  }

  // The same call for what an object may simply not have: true on S_OK, false on any
  // other result, never raising.
  template <class Proto, class... Args>
  bool try_call(int index, Args&&... args) {
    return result_of<Proto>(index, std::forward<Args>(args)...) == S_OK;
  }

  // Calls Release once and clears the pointer; a second call does nothing.
  void release() {
    if (!pointer_) return;
    void* p = pointer_;
    pointer_ = nullptr;
    auto table = *static_cast<void***>(p);
    reinterpret_cast<ULONG(__stdcall*)(void*)>(table[2])(p);
  }

  void* get() const { return pointer_; }

 private:
  template <class Proto, class... Args>
  HRESULT result_of(int index, Args&&... args) {
    using Fn = Proto __stdcall*;
    auto table = *static_cast<void***>(pointer_);
    auto fn = reinterpret_cast<Fn>(table[index]);
    return fn(pointer_, std::forward<Args>(args)...);
  }

  void* pointer_;
};

using Interface = BasicInterface<ComError>;

}  // namespace vellora::platform
