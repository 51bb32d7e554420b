// The setup program's command line: splitting it into arguments and applying the options to
// the wizard's setup choices.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "install/installation.h"

namespace vx {

class TMain;

// Splits an ANSI command line into arguments:
//   - characters with codes 1 to 32 separate arguments;
//   - a double quote opens a stretch that runs to the next double quote (or the end); inside it
//     those characters belong to the argument; the quotes are dropped and the argument goes on
//     after the closing quote;
//   - a pair of double quotes met where an argument would begin is skipped like a blank, so no
//     argument is ever empty; an argument that still comes out empty ends the list.
// The first item (the program's own name) is dropped.
std::vector<Ansi> SplitCommandLine(std::string_view command_line);

// What the program does after the command line was applied.
enum class Course { Wizard, Quiet, Usage };

// The options for unattended deployment that are no setup choice of the form.
struct DeploymentOptions {
  // -log FILE: the installation log's file (the last one given).
  std::optional<Ansi> log_file;
  // -suppressDialogs: a quiet run never waits for a person.
  bool suppress_dialogs = false;
  // -suite: the whole suite, or the choices of an earlier installation where there is one.
  bool suite = false;
  // -passwordFile FILE: each file named and the password read from it. A file is read once,
  // where the walk first meets it; a walk of the same line again takes the password from here.
  std::vector<std::pair<Ansi, Utf16>> password_files;
  // The first password file that could not be read: the program's message. The option then
  // gives the empty password; the setup ends with this error before it changes anything.
  std::optional<Utf16> password_file_error;
  // -passive: the quiet run with dialogs suppressed, which shows its progress in a small window.
  bool passive = false;
};

// Applies the arguments to the wizard form exactly as a user's clicks would: when there is at
// least one argument the eight install check boxes are unticked first, then the options are
// walked in order. A help switch stops the walk and yields Course::Usage. The deployment
// options met on the way go to `deployment` when it is given. With `earlier` (the choices of an
// installation of the suite found on the machine), -suite takes the programs, their folders
// and how they start from it instead of ticking both programs; options after it change them
// as usual. As every application starts from the unticked boxes, a line applied again with
// `earlier` gives what one application with it would have given. -passwordFile acts as
// -password with the password read from the file (see DeploymentOptions).
Course ApplyCommandLine(const std::vector<Ansi>& args, TMain& main,
                        DeploymentOptions* deployment = nullptr,
                        const install::SetupChoices* earlier = nullptr);

// The command line as the log shows it: every item (the program's name first) as split, quoted
// where it holds a blank or is empty, and the argument after each "-password" replaced by
// "***".
Ansi CommandLineForLog(std::string_view command_line);

}  // namespace vx
