// A stand-in for the suite's programs (server, administration program, uninstaller) in the
// demo and test payload: the setup program copies, registers, starts and stops them, but never
// looks inside. It shows nothing and ends at once with exit code 0.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return 0;
}
