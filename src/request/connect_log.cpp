#include "request/connect_log.h"

#include "common/text.h"
#include "request/files.h"

#include <mutex>
#include <string>

namespace kivo {

namespace {

std::mutex& ConnectLogLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

ConnectLog::ConnectLog(std::filesystem::path programFolder)
    : path_(std::move(programFolder) / kConnectLogFileName) {}

void ConnectLog::WriteConnectLog(std::string_view text) const {
  std::string entry = ToValidUtf8(text);
  entry += "\r\n";
  // The entry goes out in one append that also creates a missing file, so a file made meanwhile
  // by another copy of the program is never emptied.
  const std::lock_guard<std::mutex> hold(ConnectLogLock());
  AppendToFile(path_, entry);
}

}  // namespace kivo
