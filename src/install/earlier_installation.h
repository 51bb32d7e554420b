// The suite as an earlier setup left it on this machine: which programs are installed, where,
// and how they start. An update that names the whole suite (-suite) keeps these choices.
//
// Each choice is recognised by what the installation run leaves for it:
//   - the server and its folder: the program the service "VexoraSvc" starts (the "ImagePath" of
//     its key, where the service manager keeps it), else the one the Run value "Vexora" starts,
//     else the target of the group's "Vexora.lnk", the folder of the target of the group's
//     "Vexora - Start Service.lnk", the target of the desktop's "Vexora.lnk", the program the
//     Apps & Features entry's "DisplayIcon" names; the first of these whose folder holds
//     "Vexora.exe";
//   - the administration program and its folder: the target of the group's, the Startup
//     folder's or the desktop's "Vexora Administration.lnk", else the entry's "DisplayIcon"; the
//     first whose folder holds "VexoraAdmin.exe";
//   - the service: its key holds "ImagePath" and there is no Run value (this also counts as
//     starting with Windows);
//   - the server starting with Windows: the Run value "Vexora";
//   - the desktop shortcuts: the desktop's "Vexora.lnk" and "Vexora Administration.lnk";
//   - the administration program starting at logon: the Startup folder's
//     "Vexora Administration.lnk".
// The shortcuts are read in the folders of the user who runs the setup.
// The administration account is never taken over: its password is not known, and the account
// file stays as it is.
#pragma once

#include <optional>

#include "install/installation.h"

namespace vx::install {

// The choices the earlier installation stands for, or nothing where neither program is found.
// Reads the machine and changes nothing. The choices of a program that is not found are off, its
// folder empty.
std::optional<SetupChoices> FindEarlierInstallation(const InstallationContext& context);

}  // namespace vx::install
