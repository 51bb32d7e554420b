// The line-list reader and the two header rules on any bytes. The input is a header, a NUL, a
// value, a NUL and the text of a settings file (a missing part is empty). Properties:
//   - reading a written list gives the same lines (for lines without CR and LF);
//   - writing a read text gives the text with every line end (CR LF, lone CR, lone LF) made
//     CR LF, and a CR LF after a last line that had none;
//   - AddHeaderIfMissing changes nothing when a line is the header (whole lines compared with
//     letter case ignored under the locale), and otherwise appends the header and the value;
//   - SetHeaderValue appends the header and the value when no line is the header; otherwise it
//     puts the value in the line after the first header line, or appends the value when that
//     header is the last line; every other line stays, in order.
// Each rule is tried with the input's header and with two headers the file holds in other
// letter case: one of its lines (picked by the value's first byte) and its last line.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "install/line_list.h"
#include "os/fake/fake_os.h"
#include "property.h"

namespace {

using vx::Ansi;
using vx::fuzz::Show;
using vx::fuzz::Violated;
using vx::install::LineList;

// The text with each line end, and a missing last one, made CR LF.
Ansi WithCrLf(std::string_view text) {
  Ansi out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      ++i;
    } else if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
    } else {
      out.push_back(text[i]);
    }
  }
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') out += "\r\n";
  return out;
}

// Lines without CR and LF made from any text: cut at each LF (an empty line after a final LF
// included), CRs removed; empty text gives no lines.
LineList LinesOf(std::string_view text) {
  LineList lines;
  if (text.empty()) return lines;
  Ansi line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line.push_back(c);
    }
  }
  lines.push_back(line);
  return lines;
}

Ansi OtherCase(Ansi text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  return text;
}

std::optional<size_t> FirstHeader(const vx::os::Locale& locale, const LineList& lines,
                                  const Ansi& header) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (locale.CompareUserDefaultIgnoreCase(lines[i], header) == vx::os::kEqual) return i;
  return std::nullopt;
}

void CheckHeaderRules(const vx::os::Locale& locale, const LineList& before, const Ansi& header,
                      const Ansi& value) {
  const std::optional<size_t> at = FirstHeader(locale, before, header);
  LineList appended = before;
  appended.push_back(header);
  appended.push_back(value);
  auto details = [&](const LineList& after, const LineList& expected) {
    return "header " + Show(header) + " value " + Show(value) + "\nlines " + Show(before) +
           "\nbecame " + Show(after) + "\nnot " + Show(expected);
  };

  LineList added = before;
  vx::install::AddHeaderIfMissing(locale, added, header, value);
  const LineList& add_expected = at ? before : appended;
  if (added != add_expected)
    Violated(at ? "AddHeaderIfMissing leaves a file with the header as it is"
                : "AddHeaderIfMissing appends a missing header and its value",
             details(added, add_expected));

  LineList set = before;
  vx::install::SetHeaderValue(locale, set, header, value);
  LineList set_expected = before;
  if (!at)
    set_expected = appended;
  else if (*at + 1 < before.size())
    set_expected[*at + 1] = value;
  else
    set_expected.push_back(value);
  if (set != set_expected)
    Violated(!at                       ? "SetHeaderValue appends a missing header and its value"
             : *at + 1 < before.size() ? "SetHeaderValue changes the line after the header only"
                                       : "SetHeaderValue appends the value to a header at the end",
             details(set, set_expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vx::os::FakeLocale locale;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t header_end = std::min(input.find('\0'), input.size());
  const Ansi header(input.substr(0, header_end));
  std::string_view rest = input.substr(std::min(header_end + 1, input.size()));
  const size_t value_end = std::min(rest.find('\0'), rest.size());
  const Ansi value(rest.substr(0, value_end));
  const std::string_view text = rest.substr(std::min(value_end + 1, rest.size()));

  const LineList written = LinesOf(text);
  const LineList reread = vx::install::SplitLines(vx::install::JoinLines(written));
  if (reread != written)
    Violated("reading a written list gives its lines",
             "lines " + Show(written) + "\nread back " + Show(reread));

  const LineList lines = vx::install::SplitLines(text);
  const Ansi joined = vx::install::JoinLines(lines);
  if (joined != WithCrLf(text))
    Violated("writing a read text makes every line end CR LF",
             "text " + Show(text) + "\nwritten " + Show(joined) + "\nnot " + Show(WithCrLf(text)));

  CheckHeaderRules(locale, lines, header, value);
  if (!lines.empty()) {
    const size_t pick = value.empty() ? 0 : static_cast<unsigned char>(value[0]) % lines.size();
    CheckHeaderRules(locale, lines, OtherCase(lines[pick]), value);
    CheckHeaderRules(locale, lines, OtherCase(lines.back()), value);
  }
  return 0;
}
