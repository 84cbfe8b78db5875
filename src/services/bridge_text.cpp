#include "services/bridge_text.hpp"

#include <cstdint>

namespace snipwell {

namespace {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the valid UTF-8 sequence at `at` and its character, or 0 when the byte there
// starts none (overlong forms, surrogates and values above U+10FFFF are not valid).
std::size_t validSequence(std::string_view bytes, std::size_t at, char32_t& character) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t first = byte(at);
  if (first < 0x80) {
    character = first;
    return 1;
  }
  std::size_t length = 0;
  char32_t c = 0;
  char32_t smallest = 0;
  if ((first & 0xE0) == 0xC0) {
    length = 2, c = first & 0x1F, smallest = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3, c = first & 0x0F, smallest = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4, c = first & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  character = c;
  return length;
}

bool isByteCharacter(char32_t c) { return c >= kFirstByteCharacter && c < kFirstByteCharacter + 0x80; }

}  // namespace

std::string toBridgeText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t c = 0;
    const std::size_t length = validSequence(bytes, at, c);
    if (length > 0 && !isByteCharacter(c)) {
      out.append(bytes.substr(at, length));
      at += length;
      continue;
    }
    // Not valid here, or a character that would be taken for a carried byte: carry the bytes.
    const std::size_t carried = length > 0 ? length : 1;
    for (std::size_t i = 0; i < carried; ++i) {
      appendUtf8(out, kFirstByteCharacter + (static_cast<std::uint8_t>(bytes[at + i]) - 0x80));
    }
    at += carried;
  }
  return out;
}

std::string fromBridgeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t length = validSequence(text, at, c);
    if (length > 0 && isByteCharacter(c)) {
      out += static_cast<char>(0x80 + (c - kFirstByteCharacter));
      at += length;
    } else {
      // Valid UTF-8 as it is; the JSON reader lets nothing else through.
      const std::size_t kept = length > 0 ? length : 1;
      out.append(text.substr(at, kept));
      at += kept;
    }
  }
  return out;
}

}  // namespace snipwell
