#pragma once

#include <string>
#include <string_view>

namespace snipwell {

// File names on this platform are bytes, while the bridge speaks JSON, whose texts are UTF-8. A
// name that is not valid UTF-8 ("caf\xE9.jpg" from a Latin-1 system) crosses the bridge with each
// byte outside valid UTF-8 carried as one private-use character, U+10FE80 to U+10FEFF for the
// bytes 0x80 to 0xFF. A name that itself holds one of those characters has its bytes carried the
// same way, so every byte string has one text and comes back unchanged.
inline constexpr char32_t kFirstByteCharacter = 0x10FE80;

// The bridge text for a name's or path's bytes; valid UTF-8 without those characters is unchanged.
std::string toBridgeText(std::string_view bytes);

// The bytes a bridge text stands for.
std::string fromBridgeText(std::string_view text);

}  // namespace snipwell
