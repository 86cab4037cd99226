/*
 * Formats counts, cuts texts at either end and tells which encoding a text is in. The functions
 * share no state. The cutting ones return views into the caller's bytes, which must outlive the
 * result. The encoding can be told in two ways: from a mark in the first bytes, or by walking the
 * whole text for well-formed UTF-8.
 */
#include "text/text.h"

#include <cassert>
#include <cmath>
#include <cstdint>


namespace brelvik {

std::string NumberText(float count) {
  // Counts are whole numbers that only grow by one; the digits below rely on it.
  assert(std::isfinite(count) && count == std::trunc(count));
  std::string text(1, count < 0 ? '-' : ' ');
  double value = std::fabs(static_cast<double>(count));
  if (value < 10'000'000.0) {
    text += std::to_string(static_cast<std::uint64_t>(value));
    return text;
  }
  // Counts are whole numbers, so integer arithmetic rounds exactly: half away from zero.
  auto whole = static_cast<std::uint64_t>(value);
  int exponent = 0;
  std::uint64_t scale = 1;
  // 12345678 stops at scale 10 with exponent 1; adding 5 and dividing gives 1234568. The 6 added
  // below counts the digits after the point, so the text is 1.234568E+07.
  while (whole / scale >= 10'000'000) {
    scale *= 10;
    ++exponent;
  }
  std::uint64_t digits = (whole + scale / 2) / scale;
  if (digits >= 10'000'000) {  // 9999999.5 rounds up to a new power of ten
    digits /= 10;
    ++exponent;
  }
  exponent += 6;
  std::string mantissa = std::to_string(digits);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  text += mantissa[0];
  if (mantissa.size() > 1) {
    text += '.';
    text.append(mantissa, 1);
  }
  text += "E+";
  if (exponent < 10) text += '0';
  text += std::to_string(exponent);
  return text;
}

std::string_view TrimLeadingBlanks(std::string_view text) {
  // Only the space counts as a blank: a tab stops the search, and a text of spaces alone gives an
  // empty view.
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view TakeRight(std::string_view text, std::size_t n) {
  return n >= text.size() ? text : text.substr(text.size() - n);
}

std::optional<TextEncoding> ByteOrderMarkOf(std::string_view start) {
  if (start.starts_with("\xEF\xBB\xBF")) return TextEncoding::kUtf8WithMark;
  if (start.starts_with("\xFF\xFE")) return TextEncoding::kUtf16Le;
  if (start.starts_with("\xFE\xFF")) return TextEncoding::kUtf16Be;
  return std::nullopt;
}

std::string_view EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8:
      return "UTF-8";
    case TextEncoding::kUtf8WithMark:
      return "UTF-8";
    case TextEncoding::kUtf16Le:
      return "UTF-16 LE";
    case TextEncoding::kUtf16Be:
      return "UTF-16 BE";
  }
  return "UTF-8";
}

bool LooksLikeUtf8(std::string_view text) {
  bool multi_byte = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The shortest form only, no surrogates, nothing above U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // After E0, second bytes below A0 would spell characters that fit in two bytes; after ED,
      // those above 9F would spell surrogates. F0 and F4 are narrowed likewise, for three-byte
      // characters and for the upper limit.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text makes all of it invalid, so a caller must not pass
    // a piece that ends inside a character.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
    }
    multi_byte = true;
    i += length;
  }
  return multi_byte;
}

}  // namespace brelvik
