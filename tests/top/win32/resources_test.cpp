// What Windows reads from the built vellora.exe before the program runs: the application
// manifest, the icon the shell shows and the version information, and that the release
// build ships without symbols.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "store/version.h"
#include "store/version_numbers.h"

namespace {

std::wstring program_path() {
  std::string path = std::string("Z:") + VELLORA_TEST_BIN_DIR + "/src/vellora.exe";
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return std::wstring(path.begin(), path.end());
}

class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ =
        LoadLibraryExW(program_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot open vellora.exe: " << GetLastError();
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  std::string resource(LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceW(module_, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    return bytes ? std::string(bytes, SizeofResource(module_, found)) : std::string();
  }
  HMODULE module_ = nullptr;
};

TEST_F(ProgramResources, TheManifestAsksForWhatTheProgramNeeds) {
  const std::string manifest = resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
  ASSERT_FALSE(manifest.empty()) << "no application manifest";
  struct Want {
    const char* what;
    const char* pattern;
  } wants[] = {
      {"common controls 6", R"(name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0")"},
      {"per-monitor v2 DPI awareness", R"(<dpiAwareness[^>]*>\s*PerMonitorV2\b)"},
      {"the older per-monitor declaration", R"(<dpiAware[^>]*>\s*true/pm\s*<)"},
      {"long paths", R"(<longPathAware[^>]*>\s*true\s*<)"},
      {"Windows 10 and 11 supported", R"(<supportedOS Id="\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}")"},
      {"no elevation", R"(<requestedExecutionLevel level="asInvoker")"},
  };
  for (const Want& w : wants) EXPECT_TRUE(std::regex_search(manifest, std::regex(w.pattern))) << w.what;
}

BOOL CALLBACK first_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
  auto* names = reinterpret_cast<std::vector<std::wstring>*>(out);
  names->push_back(IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name);
  return TRUE;
}

TEST_F(ProgramResources, TheShellShowsTheProgramsOwnIcon) {
  std::vector<std::wstring> groups;
  EnumResourceNamesW(module_, RT_GROUP_ICON, first_name, reinterpret_cast<LONG_PTR>(&groups));
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups.front(), L"APPICON") << "the shell shows the first icon group";
  // The group lists each size; a 256-pixel image is written as 0.
  const std::string group = resource(RT_GROUP_ICON, L"APPICON");
  ASSERT_GE(group.size(), 6u);
  const int count = static_cast<unsigned char>(group[4]) | static_cast<unsigned char>(group[5]) << 8;
  std::vector<int> sides;
  for (int i = 0; i < count && 6 + 14 * (i + 1) <= static_cast<int>(group.size()); ++i) {
    const int side = static_cast<unsigned char>(group[6 + 14 * i]);
    sides.push_back(side == 0 ? 256 : side);
  }
  EXPECT_EQ(sides, (std::vector<int>{16, 24, 32, 48, 64, 256}));
}

TEST_F(ProgramResources, TheVersionIsTheVersionModules) {
  const std::wstring path = program_path();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(VELLORA_VERSION_MINOR, VELLORA_VERSION_MAJOR)));
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(0, VELLORA_VERSION_PATCH)));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  for (const wchar_t* key :
       {L"\\StringFileInfo\\040904B0\\ProductVersion", L"\\StringFileInfo\\040904B0\\FileVersion"}) {
    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), key, reinterpret_cast<void**>(&text), &length));
    const std::wstring wide(text);
    EXPECT_EQ(std::string(wide.begin(), wide.end()), vellora::program_version());
  }
  // The numbers and the text of the version module agree.
  const std::string numbers = std::to_string(VELLORA_VERSION_MAJOR) + "." + std::to_string(VELLORA_VERSION_MINOR) +
                              "." + std::to_string(VELLORA_VERSION_PATCH);
  const std::string text = vellora::program_version();
  EXPECT_TRUE(text == numbers || text.rfind(numbers + "-", 0) == 0) << text;
}

TEST_F(ProgramResources, TheReleaseBuildCarriesNoSymbols) {
  std::ifstream file(program_path().c_str(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 0x200u);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
  ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
  ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(nt->FileHeader.PointerToSymbolTable, 0u);
  EXPECT_EQ(nt->FileHeader.NumberOfSymbols, 0u);
  const auto* section = IMAGE_FIRST_SECTION(nt);
  for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    const std::string name(reinterpret_cast<const char*>(section->Name),
                           strnlen(reinterpret_cast<const char*>(section->Name), 8));
    EXPECT_NE(name.rfind(".debug", 0), 0u) << name;
    EXPECT_NE(name.rfind("/", 0), 0u) << "a long section name, kept only for debug sections: " << name;
  }
}

}  // namespace
