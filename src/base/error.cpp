/*
 * Converts the message to UTF-8 once, so what() only returns a pointer.
 */
#include "base/error.h"

namespace vx {

Error::Error(Utf16 message) : message_(std::move(message)), utf8_(Utf16ToUtf8(message_)) {}

Error::Error(const char16_t* message) : Error(Utf16(message)) {}

}  // namespace vx
