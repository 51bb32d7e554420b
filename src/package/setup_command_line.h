// The setup file's own reading of its command line, which it passes on to Install.exe
// unchanged: the arguments after its own name, and whether the run is unattended, read by
// Install.exe's rules, so that the setup file fails as quietly as Install.exe would have.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx::package {

// The command line after the program's own name and the separators after it, where Install.exe
// finds the end of its own name: characters 1 to 32 separate, and a double quote opens a stretch
// to the next one in which they do not. The rest is left as it is, quotes and all, so that
// Install.exe, started with another name before it, reads the same arguments.
template <typename Char>
std::basic_string_view<Char> ArgumentsAfterProgramName(std::basic_string_view<Char> line) {
  const auto separator = [](Char c) { return c >= Char(1) && c <= Char(32); };
  size_t pos = 0;
  while (pos < line.size() && separator(line[pos])) ++pos;
  while (pos < line.size() && line[pos] != Char(0) && !separator(line[pos])) {
    if (line[pos++] == Char('"')) {
      while (pos < line.size() && line[pos] != Char(0) && line[pos] != Char('"')) ++pos;
      if (pos < line.size() && line[pos] == Char('"')) ++pos;
    }
  }
  while (pos < line.size() && separator(line[pos])) ++pos;
  return line.substr(pos);
}

// The options of an unattended run, as Install.exe's option walk would take them from the
// same (ANSI) command line: the same splitting and quoting, the options' names in any letter
// case, an option that takes a value (-server, -admin, -password, -passwordFile, -log) taking
// the next argument whatever it is, and a help switch ending the walk.
struct UnattendedOptions {
  bool quiet = false;
  bool suppress_dialogs = false;
  bool help = false;  // a help switch ended the walk: Install.exe shows its usage window
  std::optional<std::string> log_file;  // the last -log's file (ANSI)

  // -quiet with -suppressDialogs, and no help switch: nobody answers a box.
  bool unattended() const { return quiet && suppress_dialogs && !help; }
};
UnattendedOptions ReadUnattendedOptions(std::string_view command_line);

}  // namespace vx::package
