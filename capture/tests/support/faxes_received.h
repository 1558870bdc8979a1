// What the capture tests look for at the emulator: faxes that came in at its own number, so a job
// the monitor scheduled has really been sent.
#pragma once

#include <chrono>
#include <filesystem>
#include <thread>

#include "brivon/emulator/server.h"

namespace brivon::capture::arrivals {

inline size_t faxes_received(const emulator::EmulatorServer& server) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(server.file_area() + "/DATA/QUEUE", ec))
    n += e.path().filename().string().front() == 'R';
  return n;
}

// Waits up to 15 seconds until at least n faxes came in.
inline bool wait_for_faxes(const emulator::EmulatorServer& server, size_t n) {
  for (int i = 0; i < 300; ++i) {
    if (faxes_received(server) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace brivon::capture::arrivals
