// Samples a running process once a second from /proc: resident memory, threads, open files.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace kivo::soak {

struct ProcessSample {
  double at = 0;            // seconds from the sampler's origin
  long residentKb = 0;      // VmRSS
  int threads = 0;
  int openFiles = 0;
};

// One look at `pid` now; residentKb stays 0 when the process is gone.
ProcessSample SampleProcess(pid_t pid);

class ProcessSampler {
 public:
  ProcessSampler(pid_t pid, std::chrono::steady_clock::time_point origin);
  ~ProcessSampler();
  ProcessSampler(const ProcessSampler&) = delete;
  ProcessSampler& operator=(const ProcessSampler&) = delete;

  // Ends the sampling; the samples stay.
  void Stop();
  std::vector<ProcessSample> Samples() const;

 private:
  void Run();

  const pid_t pid_;
  const std::chrono::steady_clock::time_point origin_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<ProcessSample> samples_;
  std::thread thread_;
};

}  // namespace kivo::soak
