/*
 * Runs the two folder walks. ParallelWalk keeps a job queue of folders and an item queue under one
 * mutex and condition variable. Worker threads take a folder, list it, filter the children through
 * the hook, put one item per child and then queue the subfolders, while the consumer pulls items
 * with next. busy_ counts listings in flight, so End comes only when no item, job or listing
 * remains. walk_sequentially recurses depth first on the caller's thread and stops as soon as
 * visit answers false.
 */
#include "finderqv/scan_walk.h"

namespace mbl {

namespace fs = std::filesystem;

namespace {
// Items waiting for the consumer: the listing threads pause beyond this,
// so a slow consumer does not make the walk hold the whole tree in memory.
constexpr std::size_t kMaxWaitingItems = 8192;
}  // namespace

ParallelWalk::ParallelWalk(fs::path root, FolderHook hook, ListFolder list, unsigned threads)
    : hook_(std::move(hook)), list_(std::move(list)), device_(folder_device(root)) {
  jobs_.push_back({std::move(root), 0});
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { work(); });
}

ParallelWalk::~ParallelWalk() {
  {
    std::lock_guard hold(mu_);
    stop_ = true;
  }
  changed_.notify_all();
  for (auto& t : threads_) t.join();
}

void ParallelWalk::work() {
  std::unique_lock hold(mu_);
  for (;;) {
    // The wait also ends when busy_ drops to 0, so an idle thread that finds an empty queue with
    // no listing left exits.
    changed_.wait(hold, [&] { return stop_ || !jobs_.empty() || busy_ == 0; });
    if (stop_ || jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    ++busy_;
    hold.unlock();
    // The listing runs without the lock, so other workers and the consumer go on meanwhile.
    list(job);
    hold.lock();
    --busy_;
    changed_.notify_all();
  }
}

void ParallelWalk::list(const Job& job) {
  auto children = list_(job.folder);
  // A folder that cannot be listed yields one item carrying the error, and no children.
  if (!children) return put({job.folder, children.error()});
  hook_(job.folder, *children);
  std::vector<Job> deeper;
  for (const auto& child : *children) {
    auto path = job.folder / child.name;
    if (child.kind == ScanChild::Kind::folder && job.depth + 1 < kScanMaxDepth &&
        device_ == child.device)
      deeper.push_back({path, job.depth + 1});
    // Items are put before the subfolders are queued. busy_ still counts this listing, so the
    // consumer cannot see End in between.
    put({std::move(path), child.error});
  }
  std::lock_guard hold(mu_);
  for (auto& j : deeper) jobs_.push_back(std::move(j));
  changed_.notify_all();
}

void ParallelWalk::put(WalkItem item) {
  std::unique_lock hold(mu_);
  // Back-pressure: blocks while kMaxWaitingItems items are waiting, until the consumer takes one
  // or the walk is destroyed, in which case the item is dropped.
  changed_.wait(hold, [&] { return stop_ || items_.size() < kMaxWaitingItems; });
  if (stop_) return;
  items_.push_back(std::move(item));
  changed_.notify_all();
}

std::variant<WalkItem, ParallelWalk::Idle, ParallelWalk::End> ParallelWalk::next(
    std::chrono::milliseconds wait) {
  std::unique_lock hold(mu_);
  const bool woke = changed_.wait_for(
      hold, wait, [&] { return !items_.empty() || (jobs_.empty() && busy_ == 0); });
  if (!woke) return Idle{};
  if (items_.empty()) return End{};
  WalkItem item = std::move(items_.front());
  items_.pop_front();
  changed_.notify_all();
  return item;
}

namespace {

struct SequentialWalk {
  const ListFolder& list;
  const std::function<bool(const fs::path&, const ScanChild&)>& admit;
  const std::function<bool(const WalkItem&)>& visit;
  std::optional<dev_t> device;

  // False once the visitor has asked to stop.
  bool folder(const fs::path& path, int depth) {
    auto children = list(path);
    if (!children) return visit({path, children.error()});
    for (const auto& child : *children) {
      const auto entry = path / child.name;
      const bool plain_file = child.kind == ScanChild::Kind::file && !child.error;
      // Errored children skip admit and go straight to visit, so their failures are always
      // reported.
      if (!plain_file && !child.error && !admit(entry, child)) continue;
      if (!visit({entry, child.error})) return false;
      if (child.kind == ScanChild::Kind::folder && depth + 1 < kScanMaxDepth &&
          child.device == device && !folder(entry, depth + 1))
        return false;
    }
    return true;
  }
};

}  // namespace

void walk_sequentially(const fs::path& root, const ListFolder& list,
                       const std::function<bool(const fs::path&, const ScanChild&)>& admit,
                       const std::function<bool(const WalkItem&)>& visit) {
  SequentialWalk walk{list, admit, visit, folder_device(root)};
  walk.folder(root, 0);
}

}  // namespace mbl
