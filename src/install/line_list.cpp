/*
 * Turns settings text into a list of lines, edits header and value pairs in it, and joins it
 * again. Both editing functions locate the header through FindHeader and change only the caller's
 * list.
 */
#include "install/line_list.h"

namespace vx::install {

LineList SplitLines(std::string_view text) {
  LineList lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    // CR LF is skipped as one end: in "a\r\nb" the next line starts at index 3. Two LFs in a row
    // give an empty line, which keeps its place in the list.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

Ansi JoinLines(const LineList& lines) {
  Ansi text;
  for (const Ansi& line : lines) {
    text += line;
    // Line ends are made uniform: "a\nb" split and joined becomes "a\r\nb\r\n".
    text += "\r\n";
  }
  return text;
}

std::optional<size_t> FindHeader(const os::Locale& locale, const LineList& lines,
                                 std::string_view header) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (locale.CompareUserDefaultIgnoreCase(lines[i], header) == os::kEqual) return i;
  return std::nullopt;
}

void AddHeaderIfMissing(const os::Locale& locale, LineList& lines, std::string_view header,
                        std::string_view value) {
  if (FindHeader(locale, lines, header)) return;
  lines.emplace_back(header);
  lines.emplace_back(value);
}

void SetHeaderValue(const os::Locale& locale, LineList& lines, std::string_view header,
                    std::string_view value) {
  std::optional<size_t> at = FindHeader(locale, lines, header);
  if (!at) {
    lines.emplace_back(header);
    lines.emplace_back(value);
  } else if (*at + 1 < lines.size()) {
    lines[*at + 1] = value;
  } else {
    lines.emplace_back(value);
  }
}

}  // namespace vx::install
