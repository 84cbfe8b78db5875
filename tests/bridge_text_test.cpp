/*
 * Checks that toBridgeText carries file name bytes as valid UTF-8 and that fromBridgeText restores
 * them exactly. Valid text stays as it is, while a byte outside it becomes the character 0x10FE00
 * plus its value, as 0xC3 becomes U+10FEC3.
 */
#include "services/bridge_text.hpp"

#include <gtest/gtest.h>

#include <string>

using snipwell::fromBridgeText;
using snipwell::toBridgeText;

namespace {

struct Case {
  const char* what;
  std::string bytes;
  std::string text;
};

// U+10FEE9, the character that carries the byte 0xE9, in UTF-8.
const std::string carriedE9 = "\xF4\x8F\xBB\xA9";

TEST(BridgeText, CarriesEveryByteStringAndBringsItBack) {
  const Case cases[] = {
      {"plain ASCII", "a b 123.jpg", "a b 123.jpg"},
      {"valid UTF-8", "Änna – 日本.jpg", "Änna – 日本.jpg"},
      {"a Latin-1 é", "caf\xE9.jpg", "caf" + carriedE9 + ".jpg"},
      {"a sequence cut at the end", "a\xC3", "a\xF4\x8F\xBB\x83"},
      {"an overlong slash", "\xC0\xAF", "\xF4\x8F\xBB\x80\xF4\x8F\xBA\xAF"},
      {"an encoded surrogate", "\xED\xA0\x80", "\xF4\x8F\xBB\xAD\xF4\x8F\xBA\xA0\xF4\x8F\xBA\x80"},
      // A name that holds a carrying character itself has its four bytes carried.
      {"a carrying character", carriedE9, "\xF4\x8F\xBB\xB4\xF4\x8F\xBA\x8F\xF4\x8F\xBA\xBB\xF4\x8F\xBA\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toBridgeText(c.bytes), c.text) << c.what;
    EXPECT_EQ(fromBridgeText(c.text), c.bytes) << c.what;
  }
}

TEST(BridgeText, EveryByteValueComesBack) {
  std::string all;
  // In rising order no lead byte is followed by a continuation byte, so 0x80 to 0xFF are all
  // invalid UTF-8 and each must be carried.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(fromBridgeText(toBridgeText(all)), all);
}

}  // namespace
