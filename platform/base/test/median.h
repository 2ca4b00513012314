// The median of a benchmark's samples, as the benchmarks print it beside
// their floors:
//
//   std::vector<double> ours = ..., floor = ...;
//   printf("ratio %.2f\n", base::test::Median(ours) / base::test::Median(floor));
//
// The middle sample, or the mean of the two middle ones; 0 for no sample.

#ifndef BASE_TEST_MEDIAN_H_
#define BASE_TEST_MEDIAN_H_

#include <stddef.h>

#include <algorithm>
#include <vector>

namespace base {
namespace test {

inline double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_MEDIAN_H_
