// The operating-system services the portable core uses, one interface per family.
// The program passes the Win32 implementations (os/win32), native tests the fakes (os/fake).
#pragma once

#include "os/locale.h"
#include "os/resources.h"
#include "os/shell.h"

namespace vx::os {

struct Os {
  Locale& locale;
  Shell& shell;
  Resources& resources;
};

}  // namespace vx::os
