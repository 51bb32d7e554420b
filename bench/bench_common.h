// What the benchmark's Windows programs share: the time and their output.
#pragma once

#include <windows.h>

#include <string>

namespace benchmark {

// Milliseconds on the performance counter.
inline double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / frequency;
}

// `text` to the standard handle `handle` (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE), where there is one.
inline void Write(DWORD handle, const std::string& text) {
  HANDLE out = GetStdHandle(handle);
  DWORD written = 0;
  if (out && out != INVALID_HANDLE_VALUE)
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace benchmark
