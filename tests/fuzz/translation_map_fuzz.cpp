// Translation maps of any bytes: the reader returns a bounded record tree or raises an error,
// and never reads outside the input nor overflows the stack.
#include <cstdint>
#include <span>

#include "base/error.h"
#include "lang/no_case.h"
#include "lang/translation_map.h"

namespace {

void Check(const vx::lang::MapRecord& r, int depth) {
  if (depth > vx::lang::kMaxMapDepth) __builtin_trap();
  for (size_t i = 1; i < r.properties.size(); ++i)
    if (vx::lang::CompareNoCase<char>(r.properties[i - 1].path, r.properties[i].path) > 0)
      __builtin_trap();
  for (const vx::lang::MapRecord& child : r.children) Check(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Check(vx::lang::ReadTranslationMap(std::span(data, size)), 1);
  } catch (const vx::Error&) {
  }
  return 0;
}
