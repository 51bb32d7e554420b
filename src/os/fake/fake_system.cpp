/*
 * Plays the clock, the process, the shell launcher and the private profile files for the program.
 * The clock derives the time of day from its tick; the process part looks up error texts, collects
 * standard error and ends by throwing. Launcher and profile writer ask the fault plan before they
 * act on the fake disk: the first looks the file up and records the request, the second splits an
 * INI file into lines, edits one entry and stores the whole file again.
 */
#include "os/fake/fake_system.h"

#include <string_view>

namespace vx::os {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The section a line opens, or nothing when it is no section line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  // Without a closing bracket the rest of the line is the name, as substr takes npos for "to the
  // end". Text after the bracket is ignored: "[ Run ] x" gives "Run".
  return Trim(line.substr(0, line.find(']')));
}

// The key a line sets, or nothing for a comment, a blank line or a line without "=".
std::optional<std::string_view> KeyName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() == ';') return std::nullopt;
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(0, equals));
}

// Lines end at CR LF, a lone LF or a lone CR; a last line without an end counts.
std::vector<Ansi> SplitLines(const Bytes& data) {
  std::vector<Ansi> lines;
  Ansi line;
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\r' || c == '\n') {
      // Skips the LF of a CR LF pair, which would otherwise count as a second, blank line.
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

void FakeClock::Sleep(uint32_t milliseconds) {
  // The tick moves first, so the hooks see the time after the sleep.
  tick += milliseconds;
  sleeps.push_back(milliseconds);
  for (auto& hook : on_sleep) hook(tick);
}

LocalTime FakeClock::Now() const {
  // The time of day returns to midnight every 24 hours while the date stays fixed. Tick 3723004
  // reads as 01:02:03.004.
  const uint32_t day_ms = tick % (24u * 3600 * 1000);
  return {2026,
          12,
          15,
          static_cast<uint16_t>(day_ms / 3600000),
          static_cast<uint16_t>(day_ms / 60000 % 60),
          static_cast<uint16_t>(day_ms / 1000 % 60),
          static_cast<uint16_t>(day_ms % 1000)};
}

FakeSystem::FakeSystem()
    : messages{
          {0, "The operation completed successfully."},
          {2, "The system cannot find the file specified."},
          {3, "The system cannot find the path specified."},
          {5, "Access is denied."},
          {0x80070005, "Access is denied."},  // the same as a COM result
          {6, "The handle is invalid."},
          {8, "Not enough memory resources are available to process this command."},
          {17, "The system cannot move the file to a different disk drive."},
          {32,
           "The process cannot access the file because it is being used by another "
           "process."},
          {39, "The disk is full."},
          {80, "The file exists."},
          {87, "The parameter is incorrect."},
          {112, "There is not enough space on the disk."},
          {122, "The data area passed to a system call is too small."},
          {123, "The filename, directory name, or volume label syntax is incorrect."},
          {126, "The specified module could not be found."},
          {127, "The specified procedure could not be found."},
          {183, "Cannot create a file when that file already exists."},
          {1018,
           "Illegal operation attempted on a registry key that has been marked for "
           "deletion."},
          {1052, "The requested control is not valid for this service."},
          {1053,
           "The service did not respond to the start or control request in a timely "
           "fashion."},
          {1056, "An instance of the service is already running."},
          {1058,
           "The service cannot be started, either because it is disabled or because it "
           "has no enabled devices associated with it."},
          {1060, "The specified service does not exist as an installed service."},
          {1061, "The service cannot accept control messages at this time."},
          {1062, "The service has not been started."},
          {1072, "The specified service has been marked for deletion."},
          {1073, "The specified service already exists."},
          {1078,
           "The name is already in use as either a service name or a service display "
           "name."},
      } {}

Ansi FakeSystem::ErrorMessage(ErrorCode code) const {
  // Codes must match exactly, so a COM result needs its own entry beside the Win32 code. An
  // unknown code gives an empty text.
  auto it = messages.find(code);
  return it == messages.end() ? Ansi() : it->second;
}

bool FakeSystem::WriteStandardError(std::string_view text) {
  if (!has_standard_error) return false;
  standard_error += text;
  return true;
}

void FakeSystem::ExitProcess(uint32_t code) {
  // Set before the throw, because destructors that run during unwinding read it: a mutex handle
  // then leaves its mutex abandoned.
  exit_code = code;
  throw ProcessExit(code);
}

ShellRequest FakeLauncher::ShellExecuteAsUser(const Ansi& verb, const Ansi& file,
                                              const Ansi& parameters, const Ansi& directory,
                                              int show_command) {
  // The first call that fails ends the request and is named in the result; nothing is added to
  // `launches` then.
  for (std::string_view call : kShellChain) {
    if (const ErrorCode error = faults_.Check(call, file)) {
      // HRESULT_FROM_WIN32, where the plan gave a Win32 code.
      const uint32_t hr = error & 0x80000000u ? error : 0x80070000u | (error & 0xFFFFu);
      return {static_cast<HResult>(hr), call};
    }
    if (call == "FindWindowSW" && !desktop_shell) return {kSFalse, call};
  }
  bool found = true;
  // A URL counts as found without a lookup. A path is relative unless its second character is a
  // colon or its first a backslash: "a.exe" with directory "C:\x" is looked up as "C:\x\a.exe".
  // The outcome is only recorded; a missing file does not fail the call.
  if (file.find("://") == Ansi::npos) {
    const bool relative = !(file.size() >= 2 && (file[1] == ':' || file[0] == '\\'));
    const Ansi path = relative && !directory.empty() ? directory + "\\" + file : file;
    found = files_.Contents(path).has_value();
  }
  launches.push_back({verb, file, parameters, directory, show_command, found});
  if (on_launch) on_launch(launches.back());
  return {};
}

ErrorCode FakeProfile::WriteString(const Ansi& section, const Ansi& key, const Ansi& value,
                                   const Ansi& file) {
  if (ErrorCode error = faults_.Check("WritePrivateProfileString", file)) return error;
  // A name without a slash, backslash or colon lies in the Windows folder: "a.ini" becomes
  // "C:\Windows\a.ini".
  const bool bare_name = file.find_first_of("\\/:") == Ansi::npos;
  const Ansi path = bare_name ? "C:\\Windows\\" + file : file;

  std::vector<Ansi> lines;
  if (files_.Contents(path)) {
    Bytes data;
    // Going on without the lines of a file that cannot be read would replace its whole content by
    // the new entry.
    if (ErrorCode error = files_.LoadFile(path, data)) return error;
    lines = SplitLines(data);
  }

  const Ansi entry = key + "=" + value;
  size_t header = 0;
  while (header < lines.size() &&
         !(SectionName(lines[header]) && SameTextAscii(*SectionName(lines[header]), section)))
    ++header;
  if (header == lines.size()) {
    lines.push_back("[" + section + "]");
    lines.push_back(entry);
  } else {
    size_t last = header;  // the section's last line that is not blank
    bool replaced = false;
    for (size_t i = header + 1; i < lines.size() && !SectionName(lines[i]); ++i) {
      if (auto name = KeyName(lines[i]); name && SameTextAscii(*name, key)) {
        // The key keeps the file's spelling, but blanks around "=" go. `name` points into the line
        // being replaced, so the new text is built in full before the assignment.
        lines[i] = Ansi(*name) + "=" + value;
        replaced = true;
        break;
      }
      if (!Trim(lines[i]).empty()) last = i;
    }
    // Goes below the section's last line with text, so blank lines before the next section stay
    // there. With "[A]", "x=1", "", "[B]", a new "y=2" for A finds `last` at 1 and lands at index
    // 2.
    if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last) + 1, entry);
  }

  // Each line is written with CR LF, whatever ended it before, and a last line without an end
  // gains one.
  Bytes out;
  for (const Ansi& line : lines) {
    out.insert(out.end(), line.begin(), line.end());
    out.push_back('\r');
    out.push_back('\n');
  }
  return files_.StoreFile(path, out);
}

ErrorCode FakeProfile::Flush(const Ansi& file) {
  if (ErrorCode error = faults_.Check("WritePrivateProfileString(flush)", file)) return error;
  // Keeps the name as given, without the folder WriteString puts before a bare name.
  flushed.push_back(file);
  return kErrorSuccess;
}

}  // namespace vx::os
