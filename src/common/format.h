// Formatted text with the tool's placeholders:
//   %s  a text unchanged (an error: its message)
//   %d  a whole number in decimal
//   %q  a text in double quotes, escaped (see Quote)
//   %v  the natural text of a value: a text as is, an error's message, a
//       number in decimal, a flag as true/false, a list of texts as
//       "[a b c]" ("[]" when empty)
//   %w  the message of an inner error, which Errorf keeps attached
//   %%  a percent sign
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/error.h"

namespace common {

// Quote writes `s` in double quotes, with a backslash before every double
// quote and backslash; \a \b \f \n \r \t \v for those controls; \xNN (lower
// case) for other ASCII controls, DEL and every byte that is not part of
// valid UTF-8; \uNNNN or \UNNNNNNNN for characters that are not printable
// (printable: Unicode letters, marks, numbers, punctuation, symbols and the
// ASCII space). Every other character stands as it is.
std::string Quote(std::string_view s);

// One argument of Sprintf / Errorf.
class FmtArg {
 public:
  FmtArg(std::string_view s) : v_(s) {}  // NOLINT
  FmtArg(const std::string& s) : v_(std::string_view(s)) {}  // NOLINT
  FmtArg(const char* s) : v_(std::string_view(s)) {}  // NOLINT
  FmtArg(const Error& e) : v_(&e) {}  // NOLINT
  FmtArg(const std::vector<std::string>& l) : v_(&l) {}  // NOLINT
  FmtArg(bool b) : v_(b) {}  // NOLINT
  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
  FmtArg(I i) : v_(static_cast<std::int64_t>(i)) {}  // NOLINT

  using Variant = std::variant<std::string_view, const Error*, const std::vector<std::string>*,
                               bool, std::int64_t>;
  const Variant& value() const { return v_; }

 private:
  Variant v_;
};

std::string FormatArgs(std::string_view fmt, std::span<const FmtArg> args, std::vector<Error>* wrapped = nullptr);

// The arguments stand in an array on the stack: a message costs one
// allocation, its own.
template <class... A>
std::string Sprintf(std::string_view fmt, const A&... args) {
  const std::array<FmtArg, sizeof...(A)> list{FmtArg(args)...};
  return FormatArgs(fmt, list);
}

// Errorf formats like Sprintf; the errors given for %w stay attached, so the
// result Is() each of them.
template <class... A>
Error Errorf(std::string_view fmt, const A&... args) {
  std::vector<Error> wrapped;
  const std::array<FmtArg, sizeof...(A)> list{FmtArg(args)...};
  std::string msg = FormatArgs(fmt, list, &wrapped);
  if (wrapped.empty()) return Error::New(std::move(msg));
  return Error::WrapAll(std::move(msg), wrapped);
}

// The list form of %v: "[a b c]", "[]" when empty.
std::string ListText(const std::vector<std::string>& items);

// A float32 in its shortest round-trip form, laid out like the 'g' verb of
// printf with the shortest precision: exponent form ("1e+06", "1e-05") when
// the decimal exponent is below -4 or at least 6, plain decimal otherwise.
// Infinities and NaN give "+Inf", "-Inf" and "NaN".
std::string FormatFloat32(float f);

// A finite float64 in its shortest round-trip form, laid out as JSON numbers
// are commonly written: plain decimal, exponent form ("1e-7", "1.5e+21")
// below 1e-6 and from 1e21 in magnitude.
std::string FormatFloat64(double f);

// Bytes as lower-case hexadecimal digits, two per byte (digests, keys).
std::string HexLower(std::string_view bytes);

}  // namespace common
