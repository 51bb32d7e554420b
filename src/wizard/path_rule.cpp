#include "wizard/path_rule.h"

namespace vx {
namespace {

bool IsBlankOrControl(char c) {
  auto b = static_cast<unsigned char>(c);
  return b <= 32;
}

}  // namespace

bool IsUncLikePath(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlankOrControl(text[first])) ++first;
  while (last > first && IsBlankOrControl(text[last - 1])) --last;
  std::string_view trimmed = text.substr(first, last - first);
  if (trimmed.size() < 5) return false;
  int backslashes = 0;
  for (size_t i = 0; i + 1 < trimmed.size() && backslashes < 3; ++i)
    if (trimmed[i] == '\\') ++backslashes;
  return backslashes >= 3;
}

bool IsValidInstallationPath(std::string_view text) {
  if (IsUncLikePath(text)) return true;
  return text.size() >= 3 && text[1] == ':' && text[2] == '\\';
}

}  // namespace vx
