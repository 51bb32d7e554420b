// The setup program's course from start to end, above the platform.
#pragma once

#include <string_view>

#include "os/os.h"
#include "ui/application.h"
#include "ui/widgets.h"

namespace vx {

// Creates the wizard form and the usage window, applies the command line (ANSI text, the
// program's own name first) and takes the course it asks for: the usage window, the quiet
// installation or the wizard. Returns the exit code. An error that leaves the quiet
// installation is not caught here: the caller's last-resort handler reports it.
int RunSetup(std::string_view command_line, os::Os& os, ui::Application& app);

}  // namespace vx
