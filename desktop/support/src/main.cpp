// korvalis-support: see support_cli.h.

#include <iostream>
#include <string>
#include <vector>

#include "spooler/api.h"
#include "support_cli.h"

#ifdef _WIN32
#include <windows.h>

#include "text/utf.h"

// Wide arguments: the ANSI code page would lose the accents of printer names.
int wmain(int argc, wchar_t** argv) {
  // The answers are UTF-8, as the page gets them.
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.push_back(text::utf16_to_utf8_lenient(reinterpret_cast<const char16_t*>(argv[i])));
  }
  return korvalis::support::run_support(args, spooler::system_spooler(), std::cout, std::cerr);
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return korvalis::support::run_support(args, spooler::system_spooler(), std::cout, std::cerr);
}
#endif
