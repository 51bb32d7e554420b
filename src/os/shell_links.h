// The shell's link objects (IShellLinkA with IPersistFile): writing .lnk files and reading back
// what one starts.
#pragma once

#include <cstdint>
#include <optional>

#include "base/text.h"

namespace vx::os {

// What a shortcut holds, as handed to the link object's setters.
struct ShellLinkData {
  Ansi path;               // SetPath
  Ansi working_directory;  // SetWorkingDirectory
  Ansi arguments;          // SetArguments
  Ansi description;        // SetDescription
  int show_command = 1;    // SetShowCmd
  // On a new link object SetHotkey is called only when this is not 0.
  uint16_t hot_key = 0;
  Ansi icon_location;  // SetIconLocation
  int icon_index = 0;
};

// HRESULT values.
using HResult = int32_t;
constexpr HResult kSOk = 0;

struct ShellLinkResult {
  enum class Stage { Saved, CreateFailed, InterfaceMissing, SaveFailed } stage = Stage::Saved;
  // The failing call's HRESULT (S_OK when saved).
  HResult result = kSOk;
};

class ShellLinks {
 public:
  virtual ~ShellLinks() = default;
  // Sets `link` through IShellLinkA in the order of the members above on a link object
  // (CLSID_ShellLink, in-process or local server) and saves it to `file` (UTF-16) through
  // IPersistFile::Save with fRemember TRUE, overwriting an existing file. One object serves
  // the saves one after another: it is created (and asked for both interfaces) on the first
  // save, and again on the save after one that failed at any stage; on an object that saved
  // before, every setter is called, and where one of them does not take its value (S_OK) the
  // shortcut is set again on a new object, so nothing of an earlier shortcut stays. The object
  // is released when this goes, which must be before COM is uninitialised.
  virtual ShellLinkResult Save(const ShellLinkData& link, const Utf16& file) = 0;

  // The path the shortcut `file` starts (IPersistFile::Load, then IShellLinkA::GetPath, which
  // gives it with its environment variables expanded, on an object of its own); nothing when the
  // file cannot be loaded as a shortcut or holds no path. Changes nothing.
  virtual std::optional<Ansi> Target(const Utf16& file) = 0;
};

}  // namespace vx::os
