// The installation log (-log FILE): one line for each step of a run, appended to a file.
//
// Each line: the local time with milliseconds, what was done, its target and, where there is
// one, Windows' result, separated by tabs and ended by CR LF, in UTF-8 (the file begins with a
// byte-order mark when the log makes it). The changes to the machine reach the log through
// the recording OS services (os/recording_os.h), for which it is the journal; the setup adds
// the few lines no call shows: the start, the questions and their answers, errors, the end.
//
// The file is opened once, at the first line, and kept open for the run; every line is
// appended at once and written through, so that a run that is killed leaves every line before.
// The run is elevated and a user may be able to write where the log goes: a path whose file is
// a link (a reparse point) or has other names (hard links), or that reaches it through a link in
// a folder above (the file opened is not the file named), is not written to. The log never
// stops the installation: when the file cannot be opened or written (that one included), that
// is said once on the standard error handle (where there is one) and the run goes on without a
// log. No password is ever written to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "os/journal.h"
#include "os/os.h"

namespace vx::install {

class InstallationLog : public os::Journal {
 public:
  // `os`: services that do not record (the log's own writes are no steps of the run).
  InstallationLog(os::Os& os, Ansi path) : os_(os), path_(std::move(path)) {}

  void Record(std::string_view action, const Utf16& target, os::ErrorCode result) override;
  void RecordHResult(std::string_view action, const Utf16& target, os::HResult result) override;
  void RecordOutcome(std::string_view action, const Utf16& target,
                     std::string_view outcome) override;

  // A line of the setup's own: `what` and its text.
  void Note(std::string_view what, std::u16string_view text);
  // The last line: the program's exit code and why.
  void End(uint32_t exit_code, const Utf16& why);

 private:
  void Write(std::string_view what, std::u16string_view target, std::string_view result);
  // Windows' text for an error, as UTF-8.
  std::string ErrorText(uint32_t code) const;

  os::Os& os_;
  const Ansi path_;
  std::unique_ptr<os::AppendedFile> file_;  // open from the first line on
  bool failed_ = false;
};

}  // namespace vx::install
