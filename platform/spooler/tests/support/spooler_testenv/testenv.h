#pragma once

// The private cupsd that scripts/testenv/cupsenv.py starts for the spooler tests: its
// fixed queues, and the bytes its socket-printer listeners received. The folder comes
// from KORVALIS_CUPS_TESTENV (set by CTest); under Wine the Unix path is read through
// the Z: drive.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testenv {

inline constexpr const char* DEFAULT_QUEUE = "Ticket_Caisse";   // "Caisse principale", "Comptoir"
inline constexpr const char* STOPPED_QUEUE = "Ticket_Cuisine";  // paused, "Arrière-salle"
inline constexpr const char* HELD_QUEUE = "Ticket_Bar";         // "Bar", no location
inline constexpr const char* REJECTING_QUEUE = "Ticket_Ferme";  // "Ancienne caisse", "Réserve"

// The queues in the order the server lists them (by name).
inline std::vector<std::string> queue_names() {
  return {HELD_QUEUE, DEFAULT_QUEUE, STOPPED_QUEUE, REJECTING_QUEUE};
}

// The folder of the running test server; empty when the test was started without it.
inline std::filesystem::path root() {
  const char* dir = std::getenv("KORVALIS_CUPS_TESTENV");
  if (dir == nullptr || *dir == '\0') return {};
#ifdef _WIN32
  if (dir[0] == '/') return std::filesystem::path(std::string("Z:") + dir);
#endif
  return std::filesystem::path(dir);
}

inline std::filesystem::path received_dir(const std::string& queue) {
  return root() / "received" / queue;
}

// How many complete connections the queue's listener has stored so far.
inline std::size_t received_count(const std::string& queue) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(received_dir(queue))) {
    if (entry.path().extension() == ".bin") ++count;
  }
  return count;
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Waits until the listener of `queue` has stored connection number `number` (1-based,
// counted since the server started) and returns its bytes; nullopt after `timeout`.
inline std::optional<std::vector<std::uint8_t>> wait_for_received(
    const std::string& queue, std::size_t number,
    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  char file_name[16];
  std::snprintf(file_name, sizeof file_name, "%04zu.bin", number);
  const auto path = received_dir(queue) / file_name;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return read_file(path);
}

#ifndef _WIN32
// Stops the test server's cupsd, as when a till's print server goes down (its queues, jobs
// and socket printers stay); it is started again by resume() or, at the latest, when the
// guard goes, so that a failing test does not take the server from the tests after it.
class PrintServerDown {
 public:
  PrintServerDown() { ok_ = cupsenv("pause"); }
  PrintServerDown(const PrintServerDown&) = delete;
  PrintServerDown& operator=(const PrintServerDown&) = delete;
  ~PrintServerDown() { resume(); }

  bool stopped() const { return ok_; }
  bool resume() {
    if (resumed_) return true;
    resumed_ = cupsenv("resume");
    return resumed_;
  }

 private:
  static bool cupsenv(const char* verb) {
    const char* source = std::getenv("KORVALIS_SOURCE_DIR");
    if (source == nullptr || root().empty()) return false;
    const std::string command = std::string("python3 '") + source +
                                "/scripts/testenv/cupsenv.py' " + verb + " '" + root().string() +
                                "'";
    return std::system(command.c_str()) == 0;
  }

  bool ok_ = false;
  bool resumed_ = false;
};
#endif

}  // namespace testenv
