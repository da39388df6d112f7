// The disk scan on generated trees: what counts as an installation, what
// the walks leave out, the watchdog's fallback, cancelling in both phases,
// unreadable folders and the one-scan-at-a-time rule.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "finderqv/local_scan.h"
#include "finderqv/scan_roots.h"
#include "finderqv/scan_state.h"
#include "support/fake_app.h"
#include "support/invoke.h"
#include "support/log_capture.h"
#include "support/temp_launcher.h"
#include "config/settings_store.h"

using namespace mbl;
using namespace mbl::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A minimal package.json carrying the name the scan looks for. Its version shows up in found
// events as 1.12.0.
const std::string kPackage = R"({"name":"mossbell","version":"1.12.0"})";

// root is the parent of the launcher's folder, so the launcher's own data lies inside the scanned
// tree. The hooks point the scan at root alone and always report no elevation, counting each time
// rights are asked.
struct ScanTest : ::testing::Test {
  TempLauncher launcher;
  FakeApp app;
  ScanState& state = app.services().get<ScanState>();
  fs::path root = launcher.folder().parent_path();
  std::atomic<int> elevation_questions{0};

  // The hooks are set before any test body starts a scan; tests may replace them afterwards.
  ScanTest() {
    state.hooks.roots = [this] { return std::vector<fs::path>{root}; };
    state.hooks.is_elevated = [this] {
      ++elevation_questions;
      return false;
    };
  }
  // Creates root/where/package.json with the given text and returns the folder, which is the path
  // found events report.
  fs::path install(const std::string& where, const std::string& package = kPackage) {
    write_file(root / where / "package.json", package);
    return root / where;
  }
  // The command answers at once; results arrive only through the progress and found events.
  Answer start() { return *invoke_command(app, "scan_local_mossbell", Json::object()); }
  // Index of the next final event to hand out, so a second scan in one test does not see the first
  // scan's result.
  std::size_t finals_seen = 0;
  // Waits for the next final event and the running flag to go down.
  Json finish() {
    // Polls up to 1000 × 10 ms, about ten seconds. Waiting for both a new final event and running
    // to clear means a following start() is not refused as already running.
    for (int i = 0; i < 1000; ++i) {
      std::vector<Json> finals;
      for (const auto& e : app.events_named("scan-local-mossbell-progress"))
        if (e.payload["is_done"] == true) finals.push_back(e.payload);
      if (finals.size() > finals_seen && !state.running) return finals[finals_seen++];
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the scan did not end";
    return {};
  }
  Json scan() {
    // Success with a JSON null body is the immediate answer; the scan itself runs in the
    // background.
    EXPECT_EQ(start(), (Answer{true, "null"}));
    return finish();
  }
  // A multiset, because one installation can be reported twice when a fallback walk repeats it.
  // Each entry reads "relative path|version|deps or none".
  std::multiset<std::string> found() const {
    std::multiset<std::string> out;
    for (const auto& e : app.events_named("scan-local-mossbell-found"))
      out.insert(fs::path(e.payload["path"].get<std::string>()).lexically_relative(root).string() + "|" +
                 e.payload["version"].get<std::string>() + "|" +
                 (e.payload["hasNodeModules"].get<bool>() ? "deps" : "none"));
    return out;
  }
};

// The expected set traced: a name differing only in letter case is found, with version "unknown"
// since its package.json has none. The spaced form and the fork are not found. node_modules counts
// as "deps" only when it has content. The file sizes are exactly 6144 bytes (found) and 6145 bytes
// (skipped). The FIFO, the launcher's own data and an already known installation are all left out.
TEST_F(ScanTest, FindsInstallationsByTheirPackageName) {
  install("a/upper", R"({"name":"MossBell"})");
  install("a/spaced", R"({"name" : "mossbell"})");
  install("a/fork", R"({"name":"mossbell-fork","description":"\"mossbell\""})");
  install("a/deps");
  fs::create_directories(root / "a/deps/node_modules/x");
  install("a/empty_deps");
  fs::create_directories(root / "a/empty_deps/node_modules");
  const std::string head = R"({"name":"mossbell","pad":")";
  install("a/at_limit", head + std::string(6144 - head.size() - 2, 'x') + "\"}");
  install("a/over_limit", head + std::string(6145 - head.size() - 2, 'x') + "\"}");
  fs::create_directories(root / "a/fifo");
  // A FIFO named package.json; the scan must still finish, so it is not read like a regular file.
  ASSERT_EQ(::mkfifo((root / "a/fifo/package.json").c_str(), 0600), 0);
  write_file(launcher.data() / "mossbell/1.0/package.json", kPackage);
  const auto known = install("a/known");
  fs::create_directory_symlink(known, root / "known_link");
  auto config = load_app_config(app);
  // The known list holds the path through the symlink, yet a/known is still left out. The
  // comparison therefore sees through links.
  config.local_mossbell_list = {{(root / "known_link").string(), "1", false}};
  ASSERT_TRUE(write_app_config(app, config));

  const auto last = scan();
  EXPECT_EQ(found(), (std::multiset<std::string>{"a/upper|unknown|none", "a/deps|1.12.0|deps",
                                                 "a/empty_deps|1.12.0|none", "a/at_limit|unknown|none"}));
  EXPECT_EQ(last["key"], "versions.scanFinished");
  EXPECT_EQ(last["found"], 4);
  EXPECT_FALSE(last.contains("current_path"));
  const auto progress = app.events_named("scan-local-mossbell-progress");
  // The first progress event is the preparing stage with zero counts. Every progress event before
  // the final one keeps found at 0, however many found events were sent.
  EXPECT_EQ(progress.front().payload, Json::parse(R"({"key":"versions.scanPreparing","count":0,"found":0,"is_done":false})"));
  EXPECT_EQ(progress[1].payload["count"], 0);
  for (std::size_t i = 1; i + 1 < progress.size(); ++i) EXPECT_EQ(progress[i].payload["found"], 0);
  // The timer event starts at "00:00", in the format scan_timer_text produces.
  EXPECT_EQ(app.events_named("scan-local-mossbell-timer").front().payload, "00:00");
}

// Only deep is found. The listed names are skipped in any letter case. package.json at depth 10 is
// found, but at depth 11 it is not. The dot folder reachable only through via_link shows that
// links are not followed, and is_hidden removes hidden_folder.
TEST_F(ScanTest, SkippedNamesHiddenEntriesDepthAndLinksAreNotWalked) {
  for (const auto* skipped : {"Node_Modules", "Program Files", ".git", "dist", "Steam"}) install(std::string("s/") + skipped + "/x");
  std::string deep = "d";
  // deep ends up as nine folders, putting its package.json at depth 10.
  for (int depth = 2; depth <= 9; ++depth) deep += "/d";
  install(deep);                   // package.json at depth 10
  install(deep + "/d");            // at depth 11
  fs::create_directory_symlink(install("elsewhere_target_hidden_by_name/.t"), root / "via_link");
  install("h/hidden_folder");
  state.hooks.is_hidden = [](const fs::path& p) { return p.filename() == "hidden_folder"; };
  EXPECT_EQ(scan()["key"], "versions.scanFinished");
  EXPECT_EQ(found(), (std::multiset<std::string>{deep + "|1.12.0|none"}));
}

TEST_F(ScanTest, AStalledParallelWalkFallsBackAndReportsAgain) {
  install("a/one");
  fs::create_directories(root / "stall");
  std::atomic<bool> stalled{false};
  // The walk stalls only once the other folder's installation is reported,
  // so the fallback's second report is what the test sees, however slowly
  // a loaded machine schedules the walkers.
  state.hooks.list_folder = [&](const fs::path& folder) {
    // exchange makes only the first listing of stall wait, so the sequential fallback walks it
    // without delay.
    if (folder == root / "stall" && !stalled.exchange(true)) {
      // Waits up to 5 s for the first report, then 1.5 s more. This is well past the watchdog's 15
      // polls × 20 ms = 300 ms, so the parallel walk is judged stalled.
      for (int i = 0; i < 500 && found().empty(); ++i) std::this_thread::sleep_for(10ms);
      std::this_thread::sleep_for(1500ms);
    }
    return list_folder_entries(folder);
  };
  state.timings.watchdog_poll = 20ms;
  state.timings.watchdog_polls = 15;
  LogCapture log;
  EXPECT_EQ(scan()["key"], "versions.scanFinished");
  // Both log lines are required: the failure record with its timeout flag set, and the start of
  // the sequential walk.
  EXPECT_NE(log.text().find("扫描失败 (超时: true, 崩溃: false, 扫描数量为0: false)"), std::string::npos);
  EXPECT_NE(log.text().find("[顺序] 开始顺序扫描..."), std::string::npos);
  // Two copies of a/one: the parallel walk reported it before stalling, and the sequential walk
  // reported it again.
  EXPECT_EQ(found(), (std::multiset<std::string>{"a/one|1.12.0|none", "a/one|1.12.0|none"}));
}

TEST_F(ScanTest, CancelStopsEitherPhaseWithoutAFallback) {
  install("a/one");
  fs::create_directories(root / "cancel_here/below");
  state.hooks.list_folder = [&](const fs::path& folder) {
    // Sets the flag directly, from inside the walk, so the cancel lands in whichever phase is
    // listing this folder.
    if (folder == root / "cancel_here") state.cancelled = true;
    return list_folder_entries(folder);
  };
  {
    LogCapture log;
    EXPECT_EQ(scan()["key"], "versions.scanCancelled");
    // A cancelled parallel walk must not start the sequential fallback.
    EXPECT_EQ(log.text().find("开始顺序扫描"), std::string::npos);
  }
  // Everything hidden: the parallel walk counts nothing, so the sequential
  // one runs, and the cancel meets it there.
  state.hooks.is_hidden = [](const fs::path&) { return true; };
  LogCapture log;
  const auto last = scan();
  EXPECT_EQ(last["key"], "versions.scanCancelled");
  EXPECT_NE(log.text().find("扫描数量为0: true"), std::string::npos);
  EXPECT_NE(log.text().find("开始顺序扫描"), std::string::npos);
  // The final progress event is the last progress event sent, and it is the same value finish()
  // returned.
  EXPECT_EQ(app.events_named("scan-local-mossbell-progress").back().payload, last);
}

TEST_F(ScanTest, UnreadableFoldersAreSkippedAndRightsAskedOnce) {
  install("ok/one");
  for (const auto* locked : {"locked1", "locked2", "locked3"}) install(std::string(locked) + "/inside");
  // The explicit return type lets both the error branch and the real listing convert to the same
  // std::expected.
  state.hooks.list_folder = [&](const fs::path& folder) -> std::expected<std::vector<ScanChild>, std::string> {
    if (folder.filename().string().starts_with("locked")) return std::unexpected(os_error_text(EACCES));
    return list_folder_entries(folder);
  };
  // Hiding everything makes the parallel walk count nothing, so the second pass exercises the
  // sequential walk.
  for (bool hide_all : {false, true}) {  // the parallel walk, then the sequential one
    state.hooks.is_hidden = [hide_all](const fs::path&) { return hide_all; };
    elevation_questions = 0;
    LogCapture log;
    EXPECT_EQ(scan()["key"], "versions.scanFinished");
    // Three unreadable folders, but rights are asked once per scan, not once per folder.
    EXPECT_EQ(elevation_questions, 1);
    EXPECT_NE(log.text().find("跳过无权限目录 3 个"), std::string::npos);
  }
  // ok/one once from each of the two scans.
  EXPECT_EQ(found(), (std::multiset<std::string>{"ok/one|1.12.0|none", "ok/one|1.12.0|none"}));
}

TEST_F(ScanTest, OneScanAtATimeAndAFailedScanDoesNotBlockTheNext) {
  std::atomic<bool> release{false};
  // Blocks until release and then throws, keeping the first scan running while the second start()
  // is tried.
  state.hooks.roots = [&]() -> std::vector<fs::path> {
    while (!release) std::this_thread::sleep_for(5ms);
    throw std::runtime_error("no disks today");
  };
  EXPECT_EQ(start(), (Answer{true, "null"}));
  // A scan already in progress refuses a second start with an error text instead of queueing it.
  EXPECT_EQ(start(), (Answer{false, "\"Scan already running\""}));
  release = true;
  // Even a scan whose root lookup threw sends a final event and clears running, so the next start
  // is accepted.
  const auto last = finish();
  EXPECT_EQ(last["is_done"], true);
  state.hooks.roots = [] { return std::vector<fs::path>{}; };
  EXPECT_EQ(start(), (Answer{true, "null"}));
  EXPECT_EQ(invoke_command(app, "cancel_scan_local_mossbell", Json::object()), (Answer{true, "null"}));
  // Waits for the cancelled scan to end before the test returns.
  finish();
}

TEST(ScanTimer, MinutesAndSecondsWithoutHours) {
  EXPECT_EQ(scan_timer_text(0), "00:00");
  EXPECT_EQ(scan_timer_text(59), "00:59");
  EXPECT_EQ(scan_timer_text(60), "01:00");
  // Minutes are not carried into hours: 125 minutes 30 seconds prints as "125:30".
  EXPECT_EQ(scan_timer_text(125 * 60 + 30), "125:30");
}

// Only block-device filesystems become roots (ext4, xfs and vfat here); proc, tmpfs and nfs4
// mounts are left out. Home comes first, then "/". The octal escape \040 in a mount point decodes
// to a space. With no mounts and an empty home, "/" alone remains.
TEST(ScanRoots, LocalDiskMountsHomeFirstAndRootAlways) {
  const std::string mountinfo =
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "23 22 0:5 / /proc rw - proc proc rw\n"
      "24 22 8:2 / /mnt/data\\040disk rw shared:1 - xfs /dev/sda2 rw\n"
      "25 22 0:40 / /run rw - tmpfs tmpfs rw\n"
      "26 22 0:41 / /mnt/share rw - nfs4 host:/x rw\n"
      "27 22 8:3 / /media/usb rw - vfat /dev/sdb1 rw\n";
  EXPECT_EQ(roots_from_mountinfo(mountinfo, "/home/me"),
            (std::vector<fs::path>{"/home/me", "/", "/mnt/data disk", "/media/usb"}));
  EXPECT_EQ(roots_from_mountinfo("", ""), (std::vector<fs::path>{"/"}));
}

}  // namespace
