// The folder the setup file unpacks into: new, with a name of its own, under the system's
// temporary folder, open to administrators and SYSTEM only.
#pragma once

#include <windows.h>

#include <string>

namespace vx::package {

// Makes the folder: %SystemRoot%\Temp\VexoraSetup-<16 random hex digits>, created new (a name
// that exists already, which someone may have made beforehand, is never used: another is
// drawn) with a protected DACL that grants full control to Administrators and SYSTEM alone,
// inherited by what is made in it, and Administrators as its owner. Other users can neither
// list it nor put, replace or open a file in it, from its making to its removal. The folder's
// path (without a trailing backslash); empty, with `error` set to Windows' error, when it
// cannot be made.
std::wstring MakePrivateFolder(DWORD& error);

// Removes the folder and everything in it; a folder link in it is removed, not followed.
// A file still held is tried again for a moment. Whether the folder is gone.
bool RemoveFolderTree(const std::wstring& folder);

}  // namespace vx::package
