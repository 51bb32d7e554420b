// The operating-system services the portable core uses, one interface per family.
// The program passes the Win32 implementations (os/win32), native tests the fakes (os/fake).
#pragma once

#include "os/cabinet.h"
#include "os/clock.h"
#include "os/file_system.h"
#include "os/folder_browser.h"
#include "os/launcher.h"
#include "os/locale.h"
#include "os/processes.h"
#include "os/profile.h"
#include "os/registry.h"
#include "os/resources.h"
#include "os/services.h"
#include "os/shell.h"
#include "os/shell_links.h"
#include "os/sync.h"
#include "os/system.h"

namespace vx::os {

struct Os {
  Locale& locale;
  Shell& shell;
  Resources& resources;
  FileSystem& files;
  Registry& registry;
  Profile& profile;
  ShellLinks& links;
  ServiceControl& services;
  Processes& processes;
  Launcher& launcher;
  Clock& clock;
  System& system;
  FolderBrowser& folder_browser;
  Synchronization& sync;
  Cabinet& cabinet;
};

}  // namespace vx::os
