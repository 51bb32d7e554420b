#include "package/setup_command_line.h"

#include <vector>

namespace vx::package {
namespace {

// Install.exe's splitting: characters 1 to 32 separate arguments; a double quote opens a
// stretch to the next one in which they do not; an empty pair of quotes where an argument
// would begin counts as a blank; an empty argument ends the list. The first item is the
// program's own name.
bool IsSeparator(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 1 && b <= 32;
}

std::string NextArgument(std::string_view line, size_t& pos) {
  for (;;) {
    while (pos < line.size() && IsSeparator(line[pos])) ++pos;
    if (pos + 1 < line.size() && line[pos] == '"' && line[pos + 1] == '"')
      pos += 2;
    else
      break;
  }
  std::string arg;
  while (pos < line.size() && line[pos] != '\0' && !IsSeparator(line[pos])) {
    if (line[pos] == '"') {
      ++pos;
      while (pos < line.size() && line[pos] != '\0' && line[pos] != '"') arg += line[pos++];
      if (pos < line.size() && line[pos] == '"') ++pos;
    } else {
      arg += line[pos++];
    }
  }
  return arg;
}

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsOneOf(std::string_view arg, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (SameAscii(arg, name)) return true;
  return false;
}

}  // namespace

UnattendedOptions ReadUnattendedOptions(std::string_view command_line) {
  std::vector<std::string> args;
  size_t pos = 0;
  for (std::string arg = NextArgument(command_line, pos); !arg.empty();
       arg = NextArgument(command_line, pos))
    args.push_back(std::move(arg));
  UnattendedOptions options;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsOneOf(arg, {"-quiet"})) {
      options.quiet = true;
    } else if (IsOneOf(arg, {"-suppressDialogs"})) {
      options.suppress_dialogs = true;
    } else if (IsOneOf(arg, {"-log"})) {
      options.log_file = ++i < args.size() ? args[i] : std::string();
    } else if (IsOneOf(arg, {"-server", "-admin", "-password", "-passwordFile"})) {
      ++i;  // its value, whatever it is
    } else if (IsOneOf(arg, {"-help", "/help", "-?", "/?"})) {
      options.help = true;
      break;
    }
  }
  return options;
}

}  // namespace vx::package
