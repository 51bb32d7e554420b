// The constants reader: parses the "DKLANG_CONSTS" resource into the table of named texts.
//
// Layout (integers little-endian): version (1 byte); for version 2 a flag byte; count
// (4 bytes); per constant the name (2-byte length, then that many 8-bit ASCII bytes) and the
// text. Version 2 stores the text as a 2-byte count of UTF-16 code units and the UTF-16LE
// units; versions 0 and 1 store it as 8-bit text like the name, in the ANSI code page of the
// language current while loading. Versions above 2 are refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/text.h"
#include "os/locale.h"

namespace vx::lang {

constexpr uint8_t kConstantsStreamVersion = 2;

struct ConstantDefault {
  std::string name;  // ASCII
  Utf16 text;        // the default text; line breaks as CR LF
};

// Sorted by name ignoring case; a name given twice keeps its first text.
using ConstantsTable = std::vector<ConstantDefault>;

// Parses the constants resource. `langid` is the language current while loading: it selects
// the code page of the 8-bit texts of versions 0 and 1. Raises a vx::Error for a version above
// the current one ("Stream version (3) is greater than the current one (2)") and for data that
// ends before its fields do.
ConstantsTable ReadConstants(std::span<const uint8_t> data, const os::Locale& locale,
                             uint16_t langid);

}  // namespace vx::lang
