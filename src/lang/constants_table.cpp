/*
 * Decodes the constants resource in one forward pass through a ByteReader, then sorts the entries
 * and removes repeated names, so that the result can be searched by name ignoring case.
 */
#include "lang/constants_table.h"

#include <algorithm>

#include "base/error.h"
#include "lang/byte_reader.h"
#include "lang/code_page.h"
#include "lang/no_case.h"

namespace vx::lang {

ConstantsTable ReadConstants(std::span<const uint8_t> data, const os::Locale& locale,
                             uint16_t langid) {
  ByteReader in(data, "Constants data");
  const uint8_t version = in.U8("version");
  if (version > kConstantsStreamVersion)
    throw Error(u"Stream version (" + AsciiToUtf16(std::to_string(version)) +
                u") is greater than the current one (" +
                AsciiToUtf16(std::to_string(kConstantsStreamVersion)) + u")");
  const bool wide = version == 2;
  if (wide) in.U8("flag");  // stored with the table; carries nothing the program uses
  const uint32_t count = in.U32("count");

  // Version 2 never converts through a code page, so the 0 is not used.
  const unsigned code_page = wide ? 0 : LanguageCodePage(locale, langid);
  ConstantsTable table;
  // Each constant takes at least its two length fields: never reserve more than could be there.
  table.reserve(std::min<size_t>(count, in.remaining() / 4));
  for (uint32_t i = 0; i < count; ++i) {
    ConstantDefault c;
    c.name = in.Chars(in.U16("name length"), "name");
    // Counts UTF-16 units in version 2 but bytes in versions 0 and 1: a length of 3 takes 6 bytes
    // or 3.
    const uint16_t length = in.U16("text length");
    c.text = wide ? in.Utf16Le(length, "text")
                  : locale.FromCodePage(code_page, in.Chars(length, "text"));
    table.push_back(std::move(c));
  }

  // std::unique drops only neighbours and keeps the first of each run, so the stable sort must
  // come first: "Ok" stored before "OK" wins.
  StableSortByName(table, &ConstantDefault::name);
  table.erase(std::unique(table.begin(), table.end(),
                          [](const auto& a, const auto& b) {
                            return CompareNoCase<char>(a.name, b.name) == 0;
                          }),
              table.end());
  return table;
}

}  // namespace vx::lang
