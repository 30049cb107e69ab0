#include "host/open_file_limit.h"

#include <sys/resource.h>

namespace kivo {

// The soft limit may go up to the hard limit without any privilege. Descriptors above 1024 are
// safe here, as nothing uses select(): Asio waits with epoll, and the Firebird client library
// was tried with its connections on descriptors above 5,000.
void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace kivo
