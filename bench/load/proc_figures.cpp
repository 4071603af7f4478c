/*
 * Reads process and machine figures from /proc text files, turns two CPU readings into a busy
 * share, sums lists by mean and nearest-rank quantile, and raises the open-files limit. Each
 * reader opens its file anew on every call, so a rate comes from taking two readings and comparing
 * them.
 */
#include "load/proc_figures.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>

namespace vorla::bench {

namespace {

// Returns the number after the first line starting with field, so "Pss:   1234 kB" gives 1234; -1
// when no line matches or the file cannot be opened.
long field_kb(const std::string& path, const char* field) {
  std::ifstream in(path);
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
  return -1;
}

}  // namespace

double process_cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  // The first figure of schedstat is nanoseconds on the CPU; a missing file fails this read.
  if (!(in >> ns)) return -1;
  return static_cast<double>(ns) / 1e6;
}

long status_kb(pid_t pid, const char* field) {
  return field_kb("/proc/" + std::to_string(pid) + "/status", field);
}

long smaps_rollup_kb(pid_t pid, const char* field) {
  return field_kb("/proc/" + std::to_string(pid) + "/smaps_rollup", field);
}

double load_average() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

CpuTicks machine_cpu() {
  std::ifstream in("/proc/stat");
  std::string line;
  std::getline(in, line);  // "cpu  user nice system idle iowait irq softirq steal ..."
  std::istringstream fields(line.substr(line.find(' ')));
  CpuTicks t;
  unsigned long long v = 0;
  // Sums the first eight columns; column 3 (idle) and column 4 (iowait) count only in the total.
  for (int i = 0; i < 8 && fields >> v; ++i) {
    t.total += v;
    if (i != 3 && i != 4) t.busy += v;
  }
  return t;
}

double busy_share(const CpuTicks& from, const CpuTicks& to) {
  // An equal or smaller total gives 0 instead of a division by zero.
  if (to.total <= from.total) return 0;
  return static_cast<double>(to.busy - from.busy) / static_cast<double>(to.total - from.total);
}

int processors() { return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); }

double quantile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Rounds p*(n-1) to the nearest index: for 5 values and p=0.9, 3.6+0.5 gives index 4.
  const auto i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

double mean(const std::vector<double>& v) {
  if (v.empty()) return 0;
  return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

long raise_open_files(long want) {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return -1;
  if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur < static_cast<rlim_t>(want)) {
    rlimit raised = r;
    raised.rlim_cur = (r.rlim_max == RLIM_INFINITY || r.rlim_max >= static_cast<rlim_t>(want))
                          ? static_cast<rlim_t>(want)
                          : r.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
  }
  // An unlimited soft limit is reported as want.
  return r.rlim_cur == RLIM_INFINITY ? want : static_cast<long>(r.rlim_cur);
}

}  // namespace vorla::bench
