#pragma once
// The two walkers of the disk scan. Both stay on the root's file system,
// never follow links and list folders down to a maximum depth (the root is
// depth 0, its entries depth 1; entries of the last depth are yielded, but
// folders there are not listed).
#include <condition_variable>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "finderqv/folder_listing.h"

namespace mbl {

inline constexpr int kScanMaxDepth = 10;

// An entry, or the failure to list a folder.
struct WalkItem {
  std::filesystem::path path;
  std::optional<std::string> error;
};

// Called for each listed folder before its children are yielded or
// entered; it removes the children that must not be.
using FolderHook = std::function<void(const std::filesystem::path&, std::vector<ScanChild>&)>;

// Lists folders on a pool of threads and hands the items to one consumer.
// Destroying the walk stops it; a listing under way is finished first.
class ParallelWalk {
 public:
  ParallelWalk(std::filesystem::path root, FolderHook hook, ListFolder list, unsigned threads);
  ~ParallelWalk();
  ParallelWalk(const ParallelWalk&) = delete;
  ParallelWalk& operator=(const ParallelWalk&) = delete;

  struct Idle {};
  struct End {};
  // The next item, Idle when none came within `wait`, End when the walk
  // is over.
  std::variant<WalkItem, Idle, End> next(std::chrono::milliseconds wait);

 private:
  struct Job {
    std::filesystem::path folder;
    int depth = 0;
  };
  void work();
  void list(const Job& job);
  void put(WalkItem item);

  FolderHook hook_;
  ListFolder list_;
  std::optional<dev_t> device_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::deque<WalkItem> items_;
  unsigned busy_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Depth first on the calling thread. `admit` judges a folder or link
// before it is yielded (a refused folder is not entered); plain files
// always pass. `visit` answers false to stop the walk.
void walk_sequentially(const std::filesystem::path& root, const ListFolder& list,
                       const std::function<bool(const std::filesystem::path&, const ScanChild&)>& admit,
                       const std::function<bool(const WalkItem&)>& visit);

}  // namespace mbl
