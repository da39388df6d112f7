/*
 * Turns finite doubles into their shortest round-trip decimal digits and builds two texts from
 * them. json_float_text picks plain or exponent notation by magnitude. float_description_text
 * always writes fixed notation for error messages. Both text functions handle NaN and the
 * infinities before any digits are taken.
 */
#include "types/json_number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace mbl {

ShortestDigits shortest_digits(double finite_value) {
  // Scientific form of the shortest round-trip text: "-1.2345e+17".
  std::array<char, 64> buf{};
  // Without a precision argument, to_chars writes the shortest digits that read back to the same
  // double, e.g. 123.0 as "1.23e+02".
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), finite_value,
                                 std::chars_format::scientific);
  std::string_view text(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  ShortestDigits out;
  if (!text.empty() && text.front() == '-') {
    out.negative = true;
    text.remove_prefix(1);
  }
  const auto e = text.find('e');
  for (const char c : text.substr(0, e))
    if (c != '.') out.digits.push_back(c);
  int exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  // d.ddd×10^e equals 0.dddd×10^(e+1): "1.23e+02" gives digits "123" and point 3; zero gives "0"
  // and point 1.
  out.point = out.digits == "0" ? 1 : exponent + 1;
  return out;
}

std::string json_float_text(double value) {
  if (!std::isfinite(value)) return "null";
  const ShortestDigits d = shortest_digits(value);
  const std::string_view digits = d.digits;
  const int k = static_cast<int>(digits.size());
  const int point = d.point;  // value = 0.<digits> * 10^point
  std::string out = d.negative ? "-" : "";
  // Whole numbers up to 16 digits: 100.0 has digits "1" and point 3, so two zeros are padded,
  // giving "100.0"; 1e16 has point 17 and falls to the exponent form.
  if (k <= point && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - k), '0');
    out += ".0";
  } else if (0 < point && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (-5 < point && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    // Exponent form has one leading digit and exponent point - 1 with no plus sign: 1.5e-7 (digits
    // "15", point -6) gives "1.5e-7".
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out += std::to_string(point - 1);
  }
  return out;
}

std::string float_description_text(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  std::array<char, 400> buf{};
  const auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  std::string out(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  // Fixed form of a whole number has no dot (12 prints "12"), so ".0" marks it as a float.
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace mbl
