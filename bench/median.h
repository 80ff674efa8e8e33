#pragma once
// The middle of repeated timings: one slow run on a shared machine does not move it.

#include <algorithm>
#include <vector>

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}
