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

void InstallationLog::Note(std::string_view what, std::u16string_view text) {
  Write(what, text, {});
}

void InstallationLog::End(uint32_t exit_code, const Utf16& why) {
  Utf16 text = u"exit code " + AsciiToUtf16(DecimalDigits(exit_code));
  text += u": ";
  text += why;
  Write("End", text, {});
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

void InstallationLog::Write(std::string_view what, std::u16string_view target,
                            std::string_view result) {
  if (failed_) return;
  const os::LocalTime t = os_.clock.Now();
  // The time's fields, each with its digits and the character after it.
  const struct {
    uint16_t value;
    int digits;
    char after;
  } time_fields[] = {{t.year, 4, '-'},         {t.month, 2, '-'},  {t.day, 2, ' '},
                     {t.hour, 2, ':'},         {t.minute, 2, ':'}, {t.second, 2, '.'},
                     {t.milliseconds, 3, '\t'}};
  std::string line;
  for (const auto& field : time_fields) {
    line += DecimalDigits(field.value, field.digits);
    line += field.after;
  }
  line += what;
  line += '\t';
  line += Field(target);
  if (!result.empty()) {
    line += '\t';
    line += result;
  }
  line += "\r\n";
  static const os::Bytes kByteOrderMark{0xEF, 0xBB, 0xBF};
  os::ErrorCode error = os::kErrorSuccess;
  if (!file_) error = os_.files.OpenForAppending(path_, file_);
  if (!error) error = file_->Append(kByteOrderMark, os::Bytes(line.begin(), line.end()));
  if (error == os::kErrorSuccess) return;
  // Said once; the run goes on without the log.
  failed_ = true;
  file_.reset();
  std::string message = "Install: the log file \"";
  message += path_;
  message += "\" cannot be written: ";
  if (error == os::kErrorReparsePoint || error == os::kErrorTooManyLinks ||
      error == os::kErrorNotTheFileNamed) {
    // The run is elevated: it appends to no file that a link could have put there.
    message += error == os::kErrorReparsePoint
                   ? "it is a link (a reparse point) to another place; not followed."
               : error == os::kErrorTooManyLinks
                   ? "the file has more than one name (a hard link); not written through."
                   : "a folder on its path is a link (a junction, a symbolic link, a mount "
                     "point) to another place; not followed.";
  } else {
    message += os_.system.ErrorMessage(error);
  }
  message += "\r\n";
  os_.system.WriteStandardError(message);
}

}  // namespace vx::install
