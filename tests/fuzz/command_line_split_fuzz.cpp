// The command-line splitter on any bytes, against these properties:
//   - no argument is empty or holds a NUL;
//   - the first item is dropped: splitting "x " + line gives one argument more in front;
//   - every argument is what the double quotes' parity alone says: up to the first NUL, a
//     character is quoted when an odd number of double quotes precede it, unquoted characters
//     with codes 1 to 32 separate arguments and quotes are dropped; so a character with code
//     1 to 32 reaches an argument only from a quoted stretch;
//   - quoting round trip: arguments without double quotes and NULs, each put in double quotes
//     and joined with blanks after a quoted program name, split back into the same list.
#include <cstdint>
#include <string_view>
#include <vector>

#include "property.h"
#include "setup/command_line.h"

namespace {

using vx::Ansi;
using vx::fuzz::Show;
using vx::fuzz::Violated;

bool IsSeparator(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 1 && b <= 32;
}

std::vector<Ansi> ArgumentsByQuoteParity(std::string_view line) {
  std::vector<Ansi> args;
  Ansi current;
  bool quoted = false;
  for (char c : line) {
    if (c == '\0') break;
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && IsSeparator(c)) {
      if (!current.empty()) args.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) args.push_back(current);
  return args;
}

void CheckArguments(std::string_view line) {
  const std::vector<Ansi> args = vx::SplitCommandLine(line);
  for (const Ansi& arg : args)
    if (arg.empty() || arg.find('\0') != Ansi::npos)
      Violated("no argument is empty or holds a NUL",
               "line " + Show(line) + "\ngave " + Show(args));

  const std::vector<Ansi> all = vx::SplitCommandLine("x " + Ansi(line));
  const std::vector<Ansi> rest = all.empty() ? all : std::vector<Ansi>(all.begin() + 1, all.end());
  if (args != rest)
    Violated("the first item is dropped",
             "line " + Show(line) + "\ngave " + Show(args) + "\nbut behind \"x \" " + Show(all));

  const std::vector<Ansi> expected = ArgumentsByQuoteParity(line);
  if (all != expected)
    Violated("arguments follow the quotes' parity",
             "line \"x \" + " + Show(line) + "\ngave " + Show(all) + "\nnot " + Show(expected));
}

void CheckRoundTrip(std::string_view input) {
  std::vector<Ansi> list;
  Ansi piece;
  for (char c : input) {
    if (c == '"' || c == '\0') {
      if (!piece.empty()) list.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  if (!piece.empty()) list.push_back(piece);

  Ansi line = "\"C:\\Program Files\\Install.exe\"";
  for (const Ansi& arg : list) line += " \"" + arg + "\"";
  const std::vector<Ansi> back = vx::SplitCommandLine(line);
  if (back != list)
    Violated("quoted arguments split back into the same list",
             "list " + Show(list) + "\njoined " + Show(line) + "\nsplit into " + Show(back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckArguments(input);
  CheckRoundTrip(input);
  return 0;
}
