// What the load bench reads of processes and of the machine from /proc, and
// how it sums a list of figures up.
#pragma once

#include <sys/types.h>

#include <vector>

namespace vorla::bench {

// A process's CPU time so far in milliseconds (the scheduler's count); -1
// once it is gone.
double process_cpu_ms(pid_t pid);

// A field of /proc/PID/status ("RssAnon:") or of /proc/PID/smaps_rollup
// ("Pss:"), in kB; -1 when it cannot be read.
long status_kb(pid_t pid, const char* field);
long smaps_rollup_kb(pid_t pid, const char* field);

// The 1-minute load average.
double load_average();

// The machine's CPU time so far, in clock ticks: busy (all but idle and
// iowait) and the whole.
struct CpuTicks {
  unsigned long long busy = 0;
  unsigned long long total = 0;
};
CpuTicks machine_cpu();
// The busy share of all processors between two readings, 0..1.
double busy_share(const CpuTicks& from, const CpuTicks& to);
int processors();

// The p-quantile (0..1) by the nearest rank; 0 for an empty list.
double quantile(std::vector<double> v, double p);
double mean(const std::vector<double>& v);

// Raises the soft limit of open files to `want` where the hard limit allows;
// returns the limit in force afterwards.
long raise_open_files(long want);

}  // namespace vorla::bench
