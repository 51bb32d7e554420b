// The program's translation resources for tests: the same bytes the build compiles into the
// program's resource section (constants table, the wizard's translation map, the language
// texts), generated from the repository's translation sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "os/fake/fake_os.h"

namespace vx::test {

struct EmbeddedResource {
  const char16_t* name;
  const uint8_t* data;
  size_t size;
};

// Every translation resource, by RCDATA name.
std::span<const EmbeddedResource> TranslationResources();

// The bytes of one of them; empty when there is no such resource.
os::Bytes TranslationResource(std::u16string_view name);

// Adds every translation resource to the fake module, as the program's module holds them.
void AddTranslationResources(os::FakeResources& resources);

// A fixture member declared before a language catalogue: loads the translation resources
// before the catalogue reads its constants.
struct WithTranslationResources {
  explicit WithTranslationResources(os::FakeOs& fake) { AddTranslationResources(fake.resources); }
};

}  // namespace vx::test
