/*
 * Reads and raises the process's open-descriptor soft limit through getrlimit and setrlimit.
 */
#include "support/limits.h"

#include <sys/resource.h>

#include <fstream>

namespace support {
namespace {

// The kernel's ceiling for RLIMIT_NOFILE when the hard limit says "unlimited".
rlim_t kernelMostOpenFiles() {
  std::ifstream in("/proc/sys/fs/nr_open");
  rlim_t most = 0;
  // An unreadable ceiling yields RLIM_INFINITY, so the raise asks for unlimited and keeps the old
  // limit if that is refused.
  return (in >> most) ? most : RLIM_INFINITY;
}

}  // namespace

std::uint64_t OpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  return limit.rlim_cur;
}

std::uint64_t RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kernelMostOpenFiles() : limit.rlim_max;
  // Only ever raises: a soft limit already at the ceiling is left alone.
  if (wanted > limit.rlim_cur) {
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur;
}

}  // namespace support
