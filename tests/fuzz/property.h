// What the property-checking fuzz targets share: showing bytes and UTF-16 text readably, and
// failing with a report of what differed. A violated property ends the run with abort(), so
// libFuzzer keeps the input as a crash file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vx::fuzz {

// A byte string as a C literal: printable ASCII as it is, everything else as \xNN.
inline std::string Show(std::string_view bytes) {
  std::string out = "\"";
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7F && ch != '"' && ch != '\\') {
      out.push_back(ch);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out + "\"";
}

// UTF-16 text as a literal: printable ASCII as it is, everything else as \uNNNN.
inline std::string Show(std::u16string_view text) {
  std::string out = "u\"";
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out + "\"";
}

inline std::string Show(const std::vector<std::string>& list) {
  std::string out = "{";
  for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + Show(list[i]);
  return out + "}";
}

// Reports a broken property with the values that show it, and aborts.
[[noreturn]] inline void Violated(const char* property, const std::string& details) {
  std::fprintf(stderr, "\n==== property violated: %s\n%s\n", property, details.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace vx::fuzz
