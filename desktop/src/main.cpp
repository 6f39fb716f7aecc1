// The entry point: command-line arguments are not read.

#include "lib.h"

int main() {
  korvalis::run();
  return 0;
}
