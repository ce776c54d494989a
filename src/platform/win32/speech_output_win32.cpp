#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <sapi.h>

#include <stdexcept>

#include "platform/known_folders.h"
#include "platform/process_names.h"
#include "platform/speech_output.h"
#include "platform/win32/com.h"
#include "platform/win32/wide.h"

namespace vellora::platform {

namespace {

// COM for the calling thread, as a single-threaded apartment, given back as the thread ends.
void com_for_this_thread() {
  struct Apartment {
    bool owed = false;
    Apartment() { owed = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    ~Apartment() {
      if (owed) CoUninitialize();
    }
  };
  thread_local Apartment apartment;
}

void check(HRESULT result, const char* what) {
  if (FAILED(result)) throw std::runtime_error(std::string(what) + ": " + system_message(static_cast<DWORD>(result)));
}

class Voice final : public SystemVoice {
 public:
  explicit Voice(ComPtr<ISpVoice> voice) : voice_(std::move(voice)) {}

  std::vector<std::string> voices() override {
    std::vector<std::string> found;
    for (auto& token : tokens()) {
      LPWSTR description = nullptr;
      if (SUCCEEDED(token->GetStringValue(nullptr, &description)) && description) {
        found.push_back(narrow(description));
        CoTaskMemFree(description);
      } else {
        found.emplace_back();
      }
    }
    return found;
  }

  void select(std::size_t index) override {
    auto all = tokens();
    if (index < all.size()) voice_->SetVoice(all[index].get());
  }

  void set_rate(int rate) override { voice_->SetRate(rate); }

  void speak(const std::string& text, unsigned flags) override {
    // Plain text always: a control named "<Back" must be said, not parsed as markup.
    DWORD sapi_flags = SPF_IS_NOT_XML;
    if (flags & VOICE_ASYNC) sapi_flags |= SPF_ASYNC;
    if (flags & VOICE_PURGE) sapi_flags |= SPF_PURGEBEFORESPEAK;
    const std::wstring wide = widen(text);
    check(voice_->Speak(wide.c_str(), sapi_flags, nullptr), "Windows speech refused the line");
  }

  bool wait_until_done(unsigned milliseconds) override { return voice_->WaitUntilDone(milliseconds) == S_OK; }

 private:
  std::vector<ComPtr<ISpObjectToken>> tokens() {
    std::vector<ComPtr<ISpObjectToken>> all;
    ComPtr<ISpObjectTokenCategory> category;
    if (FAILED(CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL, IID_ISpObjectTokenCategory,
                                category.put_void())) ||
        FAILED(category->SetId(SPCAT_VOICES, FALSE))) {
      return all;
    }
    ComPtr<IEnumSpObjectTokens> list;
    if (FAILED(category->EnumTokens(nullptr, nullptr, list.put()))) return all;
    ULONG count = 0;
    if (FAILED(list->GetCount(&count))) return all;
    for (ULONG i = 0; i < count; ++i) {
      ComPtr<ISpObjectToken> token;
      if (SUCCEEDED(list->Item(i, token.put()))) all.push_back(std::move(token));
    }
    return all;
  }

  ComPtr<ISpVoice> voice_;
};

// NVDA's controller client library, by its exported functions.
class Nvda final : public NvdaController {
 public:
  using NoArgs = unsigned long(__stdcall*)();
  using SpeakText = unsigned long(__stdcall*)(const wchar_t*);
  using SpeakSsml = unsigned long(__stdcall*)(const wchar_t*, int, int, BOOL);

  explicit Nvda(HMODULE module) : module_(module) {
    test_ = reinterpret_cast<NoArgs>(reinterpret_cast<void*>(GetProcAddress(module, "nvdaController_testIfRunning")));
    cancel_ = reinterpret_cast<NoArgs>(reinterpret_cast<void*>(GetProcAddress(module, "nvdaController_cancelSpeech")));
    text_ = reinterpret_cast<SpeakText>(reinterpret_cast<void*>(GetProcAddress(module, "nvdaController_speakText")));
    ssml_ = reinterpret_cast<SpeakSsml>(reinterpret_cast<void*>(GetProcAddress(module, "nvdaController_speakSsml")));
  }
  ~Nvda() override { FreeLibrary(module_); }
  bool complete() const { return test_ && cancel_ && text_; }

  unsigned long test_if_running() override { return test_(); }
  unsigned long speak_ssml(const std::string& ssml, int symbol_level, int priority, bool asynchronous) override {
    // A library without the SSML function answers as an NVDA too old for it would.
    if (!ssml_) return 1717;
    const std::wstring wide = widen(ssml);
    return ssml_(wide.c_str(), symbol_level, priority, asynchronous ? TRUE : FALSE);
  }
  unsigned long speak_text(const std::string& text) override {
    const std::wstring wide = widen(text);
    return text_(wide.c_str());
  }
  unsigned long cancel_speech() override { return cancel_(); }

 private:
  HMODULE module_;
  NoArgs test_ = nullptr;
  NoArgs cancel_ = nullptr;
  SpeakText text_ = nullptr;
  SpeakSsml ssml_ = nullptr;
};

class Jaws final : public JawsConnection {
 public:
  explicit Jaws(ComPtr<IDispatch> api) : api_(std::move(api)) {}

  bool say_string(const std::string& text, bool flush) override {
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    // Arguments go in last first.
    args[0].vt = VT_BOOL;
    args[0].boolVal = flush ? VARIANT_TRUE : VARIANT_FALSE;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocString(widen(text).c_str());
    const bool said = call(L"SayString", args, 2);
    VariantClear(&args[1]);
    return said;
  }

  bool run_function(const std::string& name) override {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(widen(name).c_str());
    const bool ran = call(L"RunFunction", &arg, 1);
    VariantClear(&arg);
    return ran;
  }

 private:
  bool call(const wchar_t* method, VARIANT* args, UINT count) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(method)};
    check(api_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), "JAWS has no such call");
    DISPPARAMS params{args, nullptr, count, 0};
    VARIANT result;
    VariantInit(&result);
    check(api_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
          "JAWS refused the call");
    bool answer = false;
    if (result.vt == VT_BOOL) answer = result.boolVal != VARIANT_FALSE;
    VariantClear(&result);
    return answer;
  }

  ComPtr<IDispatch> api_;
};

}  // namespace

std::unique_ptr<SystemVoice> make_system_voice() {
  com_for_this_thread();
  ComPtr<ISpVoice> voice;
  if (FAILED(CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice, voice.put_void())) || !voice) {
    return nullptr;
  }
  // A voice object whose voice has no synthesiser behind it takes the voice's name and
  // refuses every line it is given: it is no voice.
  ComPtr<ISpObjectToken> token;
  ComPtr<IUnknown> engine;
  if (FAILED(voice->GetVoice(token.put())) || !token ||
      FAILED(token->CreateInstance(nullptr, CLSCTX_ALL, IID_IUnknown, engine.put_void())) || !engine) {
    return nullptr;
  }
  return std::make_unique<Voice>(std::move(voice));
}

std::unique_ptr<NvdaController> load_nvda_controller() {
  std::wstring path = widen(program_path());
  const auto slash = path.find_last_of(L"\\/");
  path = (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"nvdaControllerClient.dll";
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return nullptr;
  auto nvda = std::make_unique<Nvda>(module);
  if (!nvda->complete()) return nullptr;
  return nvda;
}

bool jaws_window_present() { return FindWindowW(L"JFWUI2", nullptr) != nullptr; }

std::unique_ptr<JawsConnection> connect_jaws() {
  com_for_this_thread();
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(L"FreedomSci.JawsApi", &clsid))) return nullptr;
  ComPtr<IDispatch> api;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, api.put_void())) || !api) return nullptr;
  return std::make_unique<Jaws>(std::move(api));
}

bool other_reader_running() {
  if (processes_running({"narrator.exe"}).count("narrator.exe")) return true;
  BOOL on = FALSE;
  return SystemParametersInfoW(SPI_GETSCREENREADER, 0, &on, 0) && on;
}

}  // namespace vellora::platform
