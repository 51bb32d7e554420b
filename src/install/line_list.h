// The suite's settings files as lists of lines.
//
// The server's settings and the administration program's preferences are not read as INI
// files: a line holding a setting's name in square brackets (its header) is followed by one
// line holding the value. Headers are found by comparing whole lines, ignoring letter case
// under the user's locale; nothing is trimmed or split at "=".
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "os/locale.h"

namespace vx::install {

using LineList = std::vector<Ansi>;

// A line ends at CR LF, at a lone CR or at a lone LF; a last line without an end counts.
// Empty text has no lines.
LineList SplitLines(std::string_view text);
// Every line, the last one included, followed by CR LF.
Ansi JoinLines(const LineList& lines);

// The index of the first line equal to `header` (letter case ignored), or nothing.
std::optional<size_t> FindHeader(const os::Locale& locale, const LineList& lines,
                                 std::string_view header);

// Appends `header` and `value` when no line is the header; otherwise changes nothing (the
// line after the header stays as it is).
void AddHeaderIfMissing(const os::Locale& locale, LineList& lines, std::string_view header,
                        std::string_view value);
// Appends `header` and `value` when no line is the header; otherwise puts `value` in the line
// after the first header line. A header that is the last line gets the value line appended
// after it, so the setting is never left without a value.
void SetHeaderValue(const os::Locale& locale, LineList& lines, std::string_view header,
                    std::string_view value);

}  // namespace vx::install
