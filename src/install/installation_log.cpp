#include "install/installation_log.h"

#include <string>

namespace vx::install {
namespace {

// Tabs part the fields and CR LF ends the line: inside a field they become blanks.
std::string Field(std::u16string_view text) {
  std::string utf8 = Utf16ToUtf8(text);
  for (char& c : utf8)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return utf8;
}

}  // namespace

void InstallationLog::Record(std::string_view action, const Utf16& target, os::ErrorCode result) {
  Write(action, target, result == os::kErrorSuccess ? "ok" : ErrorText(result));
}

void InstallationLog::RecordHResult(std::string_view action, const Utf16& target,
                                    os::HResult result) {
  Write(action, target, result == os::kSOk ? "ok" : ErrorText(static_cast<uint32_t>(result)));
}

void InstallationLog::RecordOutcome(std::string_view action, const Utf16& target,
                                    std::string_view outcome) {
  Write(action, target, outcome);
}

void InstallationLog::Note(std::string_view what, const Utf16& text) {
  Write(what, text, {});
}

void InstallationLog::End(uint32_t exit_code, const Utf16& why) {
  Write("End", u"exit code " + AsciiToUtf16(std::to_string(exit_code)) + u": " + why, {});
}

std::string InstallationLog::ErrorText(uint32_t code) const {
  // Win32 codes in decimal as Windows' tools print them; HRESULTs in hexadecimal.
  const std::string number = code > 0xFFFF ? "0x" + HexDigits(code, 8) : DecimalDigits(code);
  const Ansi message = os_.system.ErrorMessage(code);
  std::string text = "error ";
  text += number;
  if (!message.empty()) {
    text += ": ";
    text += Field(os_.locale.FromAnsi(message));
  }
  return text;
}

void InstallationLog::Write(std::string_view what, const Utf16& target, std::string_view result) {
  if (failed_) return;
  const os::LocalTime t = os_.clock.Now();
  std::string line = DecimalDigits(t.year, 4) + '-' + DecimalDigits(t.month, 2) + '-' +
                     DecimalDigits(t.day, 2) + ' ' + DecimalDigits(t.hour, 2) + ':' +
                     DecimalDigits(t.minute, 2) + ':' + DecimalDigits(t.second, 2) + '.' +
                     DecimalDigits(t.milliseconds, 3);
  line += '\t';
  line += what;
  line += '\t';
  line += Field(target);
  if (!result.empty()) {
    line += '\t';
    line += result;
  }
  line += "\r\n";
  static const os::Bytes kByteOrderMark{0xEF, 0xBB, 0xBF};
  const os::ErrorCode error =
      os_.files.AppendToFile(path_, kByteOrderMark, os::Bytes(line.begin(), line.end()));
  if (error == os::kErrorSuccess) return;
  // Said once; the run goes on without the log.
  failed_ = true;
  os_.system.WriteStandardError("Install: the log file \"" + path_ +
                                "\" cannot be written: " + os_.system.ErrorMessage(error) + "\r\n");
}

}  // namespace vx::install
