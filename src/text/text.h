#pragma once
// Texts are byte strings of code page 437, compared byte for byte.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brelvik {

inline constexpr std::size_t kTextLimit = 32767;
// ReadLine returns at most this many bytes.
inline constexpr std::size_t kLineLimit = kTextLimit - 1;

// The sign position (a blank), then plain digits below 10,000,000 and the
// 7-significant-digit exponent form from there on: " 365", " 1.234568E+07".
std::string NumberText(float count);

std::string_view TrimLeadingBlanks(std::string_view text);

std::string_view TakeRight(std::string_view text, std::size_t n);

// Whether the text is valid UTF-8 that holds at least one multi-byte sequence: most
// likely saved by an editor in UTF-8 rather than in code page 437, whose letters above
// 0x7F seldom form such sequences.
bool LooksLikeUtf8(std::string_view text);

// Text that is not code page 437: UTF-8 (with or without a byte-order mark), UTF-16.
enum class TextEncoding { kUtf8, kUtf8WithMark, kUtf16Le, kUtf16Be };

// The encoding that a byte-order mark at the start of `start` names, if it begins with one.
std::optional<TextEncoding> ByteOrderMarkOf(std::string_view start);

// "UTF-8" (with a mark or not), "UTF-16 LE", "UTF-16 BE".
std::string_view EncodingName(TextEncoding encoding);

// A fixed-width text. Holds N zero bytes until the first Assign.
template <std::size_t N>
class FixedField {
 public:
  void Assign(std::string_view text) {
    std::size_t taken = text.size() < N ? text.size() : N;
    text.copy(bytes_.data(), taken);
    for (std::size_t i = taken; i < N; ++i) bytes_[i] = ' ';
  }
  std::string_view Text() const { return {bytes_.data(), N}; }

 private:
  std::array<char, N> bytes_{};
};

}  // namespace brelvik
