// The disk scan's parallel walker against find(1) on one generated tree:
// both walk the same root with the same skip names and depth limit.
//   scan_bench [folder]   (default: a fresh folder under the temporary folder)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "finderqv/scan_rules.h"
#include "finderqv/scan_walk.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// 100 projects x 40 folders x 50 files, plus skipped folders that hold
// as much again: over 200,000 walked entries.
std::uint64_t generate(const fs::path& root) {
  // Counts what the walkers should report: each folder with its 50 files is 51, and each project
  // folder is 1, so 100 × (40 × 51 + 1) = 204,100. node_modules and .git are created but not
  // counted, since both walkers skip them.
  std::uint64_t entries = 0;
  for (int p = 0; p < 100; ++p) {
    const auto project = root / ("project" + std::to_string(p));
    for (int f = 0; f < 40; ++f) {
      const auto folder = project / ("folder" + std::to_string(f));
      fs::create_directories(folder);
      // The temporary ofstream creates an empty file and closes it at the end of the statement.
      for (int i = 0; i < 50; ++i) std::ofstream(folder / ("file" + std::to_string(i) + ".txt"));
      entries += 51;
    }
    entries += 1;
    const auto skipped = project / "node_modules" / "pkg";
    fs::create_directories(skipped);
    for (int i = 0; i < 500; ++i) std::ofstream(skipped / ("dep" + std::to_string(i) + ".js"));
    fs::create_directories(project / ".git" / "objects");
  }
  return entries;
}

std::uint64_t walk_with_launcher(const fs::path& root) {
  mbl::ParallelWalk walk(
      root,
      [](const fs::path&, std::vector<mbl::ScanChild>& children) {
        // Removes children that reported an error, dot-names and skipped names from each listed
        // folder's children.
        std::erase_if(children, [](const mbl::ScanChild& c) {
          return c.error || c.name.starts_with('.') || mbl::is_skipped_name(c.name);
        });
      },
      mbl::list_folder_entries, std::max(1u, std::thread::hardware_concurrency()));
  std::uint64_t count = 0;
  for (;;) {
    // Polls with a 100 ms wait. Only End returns the count, and results that are neither End nor a
    // WalkItem are passed over.
    auto next = walk.next(std::chrono::milliseconds(100));
    if (std::holds_alternative<mbl::ParallelWalk::End>(next)) return count;
    if (std::holds_alternative<mbl::WalkItem>(next)) ++count;
  }
}

std::uint64_t walk_with_find(const fs::path& root) {
  std::string prune = "-name '.*'";
  for (const auto* name : {"node_modules", "target", "dist", "build", "cache", "tmp", "temp"})
    prune += std::string(" -o -iname '") + name + "'";
  // -mindepth 1 leaves the root out, as the generated count does. Pruning stops find from printing
  // anything below a matching folder, and wc -l turns the listing into the count.
  const auto command = "find '" + root.string() + "' -xdev -mindepth 1 -maxdepth 10 \\( " + prune +
                       " \\) -prune -o -print | wc -l";
  FILE* pipe = ::popen(command.c_str(), "r");
  // A failed pipe or an unreadable count yields 0, which then fails the final comparison.
  if (!pipe) return 0;
  unsigned long long count = 0;
  if (std::fscanf(pipe, "%llu", &count) != 1) count = 0;
  ::pclose(pipe);
  return count;
}

template <class F>
double seconds(F&& f, std::uint64_t& result) {
  const auto start = Clock::now();
  result = f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "mossbell_scan_bench";
  // Whatever is at the root, given or default, is deleted first, so the tree holds only generated
  // entries.
  fs::remove_all(root);
  const auto expected = generate(root);
  std::printf("tree: %llu walked entries under %s\n", static_cast<unsigned long long>(expected), root.c_str());
  std::uint64_t ours = 0, theirs = 0;
  // find runs first, then the launcher walker, on the same freshly written tree.
  const double find_s = seconds([&] { return walk_with_find(root); }, theirs);
  const double ours_s = seconds([&] { return walk_with_launcher(root); }, ours);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("launcher walker: %llu entries in %.3f s (peak memory of this process %ld KiB)\n",
              static_cast<unsigned long long>(ours), ours_s, usage.ru_maxrss);
  std::printf("find:            %llu entries in %.3f s\n", static_cast<unsigned long long>(theirs), find_s);
  std::printf("ratio launcher/find: %.2f\n", find_s > 0 ? ours_s / find_s : 0.0);
  fs::remove_all(root);
  // Exits 0 only when both walkers counted exactly the generated entries.
  return ours == expected && theirs == expected ? 0 : 1;
}
