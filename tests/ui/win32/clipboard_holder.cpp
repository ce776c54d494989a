// Another application on the Windows clipboard: `hold` opens the clipboard, says "held"
// and keeps it open until its stdin closes; `raw` prints the clipboard's Unicode text as
// stored, line ends included (in hexadecimal, as the text reader does).
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/wide.h"
#include "ui/hex_text.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (!OpenClipboard(nullptr)) return 3;
  int code = 0;
  if (mode == "hold") {
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
  } else if (mode == "raw") {
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    if (text) {
      const std::string out = vellora::platform::narrow(text);
      GlobalUnlock(data);
      std::fputs(vellora::test::to_hex(out).c_str(), stdout);
    } else {
      code = 4;
    }
  } else {
    code = 2;
  }
  CloseClipboard();
  return code;
}
