// The winget manifest the build wrote (VX_WINGET_DIR), read as the tests need it: the switches
// winget passes, so that the tests start the setup as winget would and the manifest and the
// program's command line cannot part.
#pragma once

#include <optional>
#include <sstream>
#include <string>

#include "driver.h"
#include "machine_reader.h"

namespace vx::e2e {

// The text of the switch `key` ("Silent", "Log", ...) in the installer manifest `manifest`: the
// first line that holds `key:` after its indentation, with the quotes YAML may put around the
// value taken off (single quotes, where '' stands for one; double quotes, without escapes) and a
// plain value's trailing comment dropped. Nothing when no line holds the key.
inline std::optional<std::string> SwitchText(const std::string& manifest, const std::string& key) {
  std::istringstream lines(manifest);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.compare(start, key.size() + 1, key + ":") != 0) continue;
    std::string value = line.substr(start + key.size() + 1);
    value.erase(0, value.find_first_not_of(' '));
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
      std::string unquoted;
      for (size_t i = 1; i + 1 < value.size(); ++i) {
        unquoted += value[i];
        if (value[i] == '\'') ++i;  // '' stands for one quote
      }
      return unquoted;
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      return value.substr(1, value.size() - 2);
    value = value.substr(0, value.find(" #"));
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
  }
  return std::nullopt;
}

inline std::string InstallerManifest() {
  const std::wstring path = RequiredEnv(L"VX_WINGET_DIR") + L"\\Vexora.Suite.installer.yaml";
  const std::optional<std::string> manifest = machine::FileBytes(path);
  if (!manifest) throw DriverError("no installer manifest " + Narrow(path));
  return *manifest;
}

}  // namespace vx::e2e
