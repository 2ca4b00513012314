// Number forms at a double's edges, for the tests of everything that reads
// JSON through JSONReader. Beyond a double's range is an error of the
// document; below it is the nearest double (zero keeps its sign).

#ifndef BASE_JSON_JSON_NUMBER_TEST_UTIL_H_
#define BASE_JSON_JSON_NUMBER_TEST_UTIL_H_

#include <limits>
#include <string>
#include <vector>

namespace base {
namespace test {

struct EdgeNumber {
  std::string text;
  bool read;     // false: the document holding it is refused
  double value;  // when read
};

inline std::vector<EdgeNumber> EdgeNumbers() {
  // 59 significant digits with exponent 308: about 2.8e366.
  const std::string long_huge = "2" + std::string(57, '7') + "1e308";
  return {
      {"2e308", false, 0},
      {"-2e308", false, 0},
      {"1.7976931348623159e308", false, 0},  // rounds past the largest double
      {"1.7976931348623157e308", true, std::numeric_limits<double>::max()},
      {"-1.7976931348623157e308", true, -std::numeric_limits<double>::max()},
      {long_huge, false, 0},
      {"0." + long_huge, true, 2.777777777777778e307},
      {"1e-400", true, 0.0},
      {"-1e-400", true, -0.0},
      // The same underflow written out as a fraction.
      {"0." + std::string(400, '0') + "1", true, 0.0},
      {"-0." + std::string(400, '0') + "1", true, -0.0},
      {"5e-324", true, 4.9406564584124654e-324},
      {"2e-324", true, 0.0},
      {std::string(800, '9'), false, 0},
      {"0." + std::string(800, '3'), true, 1.0 / 3},
      {"-0." + std::string(798, '0') + "1e800", true, -10.0},
      {"1" + std::string(300, '0'), true, 1e300},
      // The scanner refuses digits before the point that alone pass the
      // range, and a positive exponent past 308 (less the fraction's
      // digits), whatever the rest: even a zero.
      {"1" + std::string(799, '0') + "e-799", false, 0},
      {"0e99999999999999999999", false, 0},
      {"1e2147483648", false, 0},
      {"1e-2147483649", true, 0.0},
      {"1e99999999999999999999", false, 0},
      {"-1e-99999999999999999999", true, -0.0},
      {"0.0000e-99999999999999999999", true, 0.0},
  };
}

}  // namespace test
}  // namespace base

#endif  // BASE_JSON_JSON_NUMBER_TEST_UTIL_H_
