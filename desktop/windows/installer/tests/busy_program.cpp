// Stands for a running copy of the installed program in the installer's tests: while it
// runs, Windows holds its executable file open as an image. It says "ready" once running,
// and ends when its standard input closes.
#include <cstdio>

int main() {
  std::puts("ready");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
