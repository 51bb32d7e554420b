// A Windows program that ends at once: the cost of starting and ending a process, against which
// the benchmark measures every other program.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return 0;
}
