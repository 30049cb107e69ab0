/*
 * Samples a Linux process from /proc: resident memory in kB and thread count from its status file,
 * and open descriptors as the entries of its fd folder. ProcessSampler starts a thread in its
 * constructor that samples once a second, stamps each sample with seconds since origin and appends
 * it under the mutex that Samples copies under; Stop, also run by the destructor, sets the flag
 * and joins.
 */
#include "process_sampler.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace kivo::soak {

ProcessSample SampleProcess(pid_t pid) {
  ProcessSample sample;
  const std::string folder = "/proc/" + std::to_string(pid);
  std::ifstream status(folder + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) sample.residentKb = std::stol(line.substr(6));
    else if (line.starts_with("Threads:")) sample.threads = std::stoi(line.substr(8));
  }
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder + "/fd", error), end; !error && entry != end;
       entry.increment(error))
    ++sample.openFiles;
  return sample;
}

ProcessSampler::ProcessSampler(pid_t pid, std::chrono::steady_clock::time_point origin)
    : pid_(pid), origin_(origin), thread_([this] { Run(); }) {}

ProcessSampler::~ProcessSampler() { Stop(); }

void ProcessSampler::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::vector<ProcessSample> ProcessSampler::Samples() const {
  std::lock_guard lock(mutex_);
  return samples_;
}

void ProcessSampler::Run() {
  auto next = std::chrono::steady_clock::now();
  while (!stop_) {
    ProcessSample sample = SampleProcess(pid_);
    sample.at = std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
    {
      std::lock_guard lock(mutex_);
      samples_.push_back(sample);
    }
    // The target advances from the previous one, not from now, so sampling does not drift; 50 ms
    // sleeps let Stop return quickly.
    next += std::chrono::seconds(1);
    while (!stop_ && std::chrono::steady_clock::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace kivo::soak
