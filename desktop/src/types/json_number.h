#pragma once
// The two ways the program turns a 64-bit float into text: the written JSON
// form and the form that reading errors quote.
#include <string>

namespace mbl {

// The shortest decimal digits that read back to the same finite value:
// value = (negative ? -1 : 1) * 0.<digits> * 10^point, digits without
// leading or trailing zeros ("0" for zero).
struct ShortestDigits {
  bool negative = false;
  std::string digits;
  int point = 0;
};
ShortestDigits shortest_digits(double finite_value);

// JSON form: a whole number of up to 16 digits keeps one decimal (100.0),
// larger and very small magnitudes take an exponent (1e17, 1.5e-7), NaN and
// the infinities become null.
std::string json_float_text(double value);

// Form quoted by reading errors: plain decimal notation, never an exponent,
// a whole number ending in ".0" (2.5, 12.0, 0.0000001).
std::string float_description_text(double value);

}  // namespace mbl
