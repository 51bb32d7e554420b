/*
 * Copies embedded translation resources out by name, or all of them into a fake module, so callers
 * own the bytes they get.
 */
#include "unit/translation_data.h"

namespace vx::test {

os::Bytes TranslationResource(std::u16string_view name) {
  for (const EmbeddedResource& r : TranslationResources())
    if (name == r.name) return os::Bytes(r.data, r.data + r.size);
  return {};
}

void AddTranslationResources(os::FakeResources& resources) {
  for (const EmbeddedResource& r : TranslationResources())
    resources.Add(r.name, os::Bytes(r.data, r.data + r.size));
}

}  // namespace vx::test
