#pragma once
// The disk scan for MossBell installations: one runs at a time.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "elevation/elevation.h"
#include "finderqv/folder_listing.h"
#include "finderqv/scan_roots.h"

namespace mbl {

// The scan's clocks; tests shorten them.
struct ScanTimings {
  // The watchdog looks this often and gives the parallel walk up after
  // that many looks in a row without a new entry.
  std::chrono::milliseconds watchdog_poll{500};
  int watchdog_polls = 20;
  std::chrono::milliseconds timer_tick{1000};
  // A progress event at least this often while entries arrive.
  std::chrono::milliseconds progress_interval{200};
};

// What the scan asks the system; tests put fakes here before a scan.
struct ScanHooks {
  std::function<std::vector<std::filesystem::path>()> roots = scan_roots;
  // The designed system's hidden attribute; this one has none.
  std::function<bool(const std::filesystem::path&)> is_hidden = [](const auto&) { return false; };
  ListFolder list_folder = list_folder_entries;
  std::function<bool()> is_elevated = mbl::is_elevated;
};

struct ScanState {
  // Raised by the scan's cancel command and by the exit clean-up; a scan
  // clears it when it starts and its walkers stop at their next check.
  std::atomic<bool> cancelled{false};
  // Raised by an accepted start, lowered right after the final event.
  std::atomic<bool> running{false};
  ScanTimings timings;
  ScanHooks hooks;
};

}  // namespace mbl
