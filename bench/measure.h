// Timing and memory readings the benchmarks share.
#pragma once

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The value at fraction `p` of the sorted values (0.5: the median).
inline double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

inline double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// A kB field of /proc/<pid>/status ("VmRSS:", "VmHWM:") in MiB; `pid` "self"
// reads this process.
inline double status_mib(const std::string& pid, std::string_view field) {
  std::ifstream in("/proc/" + pid + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024;
  return 0;
}

// Resets the peak resident size (VmHWM) of `pid`, so that the next reading
// covers only what follows.
inline void reset_peak(const std::string& pid) { std::ofstream("/proc/" + pid + "/clear_refs") << "5"; }

}  // namespace bench
