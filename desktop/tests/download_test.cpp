/*
 * Tests download_to_file and new_archive_path. download_to_file writes a response body to a file,
 * emits progress events, watches a cancel flag and removes listed folders on cancel.
 * new_archive_path gives out unique archive paths inside a private temporary folder. Bodies come
 * from a loopback server whose routes can split, delay, chunk, gzip or cut the body. fetch_to
 * performs the GET and passes the response on, and the fixture reads emitted events back as JSON
 * payloads.
 */
#include "utils/download.h"

#include "installer/install_progress.h"

#include "support/fake_app.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

using namespace mbl;
using namespace std::chrono_literals;
using mbl::testing::FakeApp;
using mbl::testing::LoopbackServer;
using mbl::testing::Route;
using mbl::testing::TempDir;
using mbl::testing::run_task;

namespace {

// Bytes that do not compress, so a gzip body is as long as the plain one.
std::string pattern_bytes(std::size_t n) {
  // Each byte is the low 8 bits of a shift-and-xor sequence from a fixed seed, so each call with
  // the same length gives the same bytes, and the served data can be compared with the written
  // file.
  std::string s(n, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xff);
  }
  return s;
}

// The client never gives up on a stalled server by itself, so a test that
// needs the cancel flag to end a stall hangs when the flag is not looked at.
asio::awaitable<std::expected<void, std::string>> fetch_to(App& app, std::string url,
                                                           DownloadTarget target) {
  http::ClientOptions options;
  // With a one-hour stall limit, only the cancel flag can end a stalled transfer within a test.
  options.stall_timeout = std::chrono::hours(1);
  auto client = http::Client::build(options);
  auto response = co_await client->get(url);
  // A failed request returns the client's error before download_to_file is reached.
  if (!response) co_return std::unexpected(response.error());
  co_return co_await download_to_file(app.runtime(), *response, std::move(target));
}

// Raises `flag` once `ready` says so.
std::jthread raise_when(std::atomic<bool>& flag, std::function<bool()> ready) {
  // The flag is captured by reference, so it must outlive the thread. Destroying the jthread
  // requests stop and joins, and the loop then still sets the flag, so it ends up true either way.
  return std::jthread([&flag, ready](std::stop_token stop) {
    while (!stop.stop_requested() && !ready()) std::this_thread::sleep_for(5ms);
    flag = true;
  });
}

class Download : public ::testing::Test {
 protected:
  FakeApp app;
  LoopbackServer server;
  TempDir dir;
  std::atomic<bool> cancel{false};

  // By default the target writes archive.zip in the temporary folder, shares the fixture's cancel
  // flag and reports through download-progress events.
  DownloadTarget target(Lang lang = Lang::en) {
    DownloadTarget t;
    t.file = dir / "archive.zip";
    t.cancel = &cancel;
    t.lang = lang;
    t.on_progress = progress_events(app, events::kDownloadProgress);
    return t;
  }
  std::expected<void, std::string> download(const std::string& path, DownloadTarget t) {
    return run_task(app.runtime(), fetch_to(app, server.url(path), std::move(t)));
  }
  // Payloads of the named events, in the order they were emitted.
  std::vector<Json> progress(std::string_view event = "download-progress") {
    std::vector<Json> out;
    for (const auto& e : app.events_named(event)) out.push_back(e.payload);
    return out;
  }
};

}  // namespace

TEST_F(Download, AKnownSizeEndsWithAFullEventAndTheWholeFile) {
  // 3,145,728 bytes is 3 × 1024 × 1024, which the final log prints as 3.00 MB. That is 24 pieces
  // of 128 KiB, 20 ms apart, taking roughly half a second.
  const auto data = pattern_bytes(3'145'728);
  Route r = mbl::testing::ok_route(data);
  r.piece_size = 128 * 1024;
  r.piece_delay = 20ms;
  server.route("/mossbell.zip", r);
  ASSERT_TRUE(download("/mossbell.zip", target()).has_value());
  EXPECT_TRUE(mbl::testing::read_file(dir / "archive.zip") == data);

  const auto events = progress();
  ASSERT_GE(events.size(), 2u) << "the slow transfer passes the 150 ms mark at least once";
  double last = 0;
  for (const auto& e : events) {
    EXPECT_EQ(e["status"], "downloading");
    EXPECT_GE(e["progress"].get<double>(), last);
    EXPECT_LE(e["progress"].get<double>(), 1.0);
    last = e["progress"].get<double>();
  }
  EXPECT_EQ(events.back()["progress"].get<double>(), 1.0);
  EXPECT_EQ(events.back()["log"], "Downloaded: 3.00 MB / 3.00 MB");
  // Comparing the dump fixes the key order and the printing of progress as 1.0.
  EXPECT_EQ(events.back().dump(), R"({"status":"downloading","progress":1.0,"log":"Downloaded: 3.00 MB / 3.00 MB"})");
}

TEST_F(Download, WithoutAUsableLengthProgressStaysZeroAndTheTextHasOneNumber) {
  struct Case {
    const char* name;
    bool chunked;
    bool gzip;
    Lang lang;
    const char* prefix;
  };
  const Case cases[] = {
      {"chunked", true, false, Lang::en, "Downloaded: "},
      {"gzip", false, true, Lang::zh, "已下载: "},
  };
  // Chunked replies send no length, and a gzip reply's length is that of the compressed body, so
  // neither gives the plain total.
  const auto data = pattern_bytes(600'000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Route r = mbl::testing::ok_route(data);
    r.chunked = c.chunked;
    r.gzip = c.gzip;
    r.piece_size = 50'000;
    r.piece_delay = 80ms;
    server.route(std::string("/") + c.name, r);
    // Events from earlier cases are counted first, so only this case's events are checked.
    const auto before = progress().size();
    ASSERT_TRUE(download(std::string("/") + c.name, target(c.lang)).has_value());
    EXPECT_TRUE(mbl::testing::read_file(dir / "archive.zip") == data);
    const auto events = progress();
    ASSERT_GT(events.size(), before);
    for (std::size_t i = before; i < events.size(); ++i) {
      EXPECT_EQ(events[i]["progress"].get<double>(), 0.0);
      const auto log = events[i]["log"].get<std::string>();
      EXPECT_TRUE(log.starts_with(c.prefix)) << log;
      // No '/' means the text shows only the downloaded amount, with no total.
      EXPECT_EQ(log.find('/'), std::string::npos) << log;
      EXPECT_TRUE(log.ends_with(" MB")) << log;
    }
  }
}

TEST_F(Download, CancellingDeletesTheFileAndSendsTheCancelEvent) {
  struct Case {
    const char* name;
    Route::Cut cut;  // stall: the flag is raised while nothing arrives
    EventName event;
    std::string status;
    Lang lang;
  };
  // The event name, the cancel status and the language all come from the target. The flowing case
  // uses download-progress with "cancelled" in English; the stalled case uses install-progress
  // with "error" in Chinese.
  const Case cases[] = {
      {"flowing", Route::Cut::none, events::kDownloadProgress, "cancelled", Lang::en},
      {"stalled", Route::Cut::stall, events::kInstallProgress, "error", Lang::zh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cancel = false;
    Route r = mbl::testing::ok_route(pattern_bytes(4'000'000));
    r.piece_size = 20'000;
    r.piece_delay = 40ms;
    r.cut = c.cut;
    // cut_after equals one piece, so the stalled route sends 20,000 bytes and then nothing.
    r.cut_after = 20'000;
    server.route(std::string("/") + c.name, r);
    const auto version_dir = dir / "mossbell" / "1.2.3";
    std::filesystem::create_directories(version_dir);

    DownloadTarget t = target(c.lang);
    t.on_progress = progress_events(app, c.event);
    t.cancel_status = c.status;
    t.remove_on_cancel = {version_dir};
    const auto before = app.events_named(c.event.name).size();
    std::expected<void, std::string> result;
    {
      // While data flows: once the first progress event has gone out.
      // Stalled: the server sends one piece and then nothing, so only a
      // look at the flag while waiting can notice it.
      const auto path = std::string("/") + c.name;
      // Held by shared pointer so every copy of the lambda keeps the first moment the path was
      // seen.
      const auto asked = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
      auto ready = [&, path, before, asked] {
        if (c.cut == Route::Cut::none) return app.events_named(c.event.name).size() > before;
        const auto paths = server.request_paths();
        if (!*asked && std::find(paths.begin(), paths.end(), path) != paths.end())
          *asked = std::chrono::steady_clock::now();
        // In the stalled case the flag goes up 400 ms after the request arrived, while the
        // download is waiting on a silent server.
        return *asked && std::chrono::steady_clock::now() - **asked > 400ms;
      };
      // raiser is destroyed at the end of the block, after download returns, which joins its
      // thread.
      auto raiser = raise_when(cancel, ready);
      result = download(path, t);
    }
    ASSERT_FALSE(result.has_value());
    // The message follows the target's language, and the last event repeats it as its log, with
    // progress 0.
    EXPECT_EQ(result.error(), c.lang == Lang::en ? "Download cancelled" : "下载已取消");
    EXPECT_FALSE(std::filesystem::exists(dir / "archive.zip"));
    EXPECT_FALSE(std::filesystem::exists(version_dir));
    const auto events = app.events_named(c.event.name);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().payload["status"], c.status);
    EXPECT_EQ(events.back().payload["progress"].get<double>(), 0.0);
    EXPECT_EQ(events.back().payload["log"], result.error());
  }
}

TEST_F(Download, ATransferErrorLeavesThePartialFileAndSaysWhatHappened) {
  Route r = mbl::testing::ok_route(pattern_bytes(500'000));
  // The connection is aborted after 120,000 bytes; the partial file stays on disk at exactly that
  // size.
  r.cut = Route::Cut::abort;
  r.cut_after = 120'000;
  server.route("/abort", r);
  auto result = download("/abort", target());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "request or response body error for url (" + server.url("/abort") + ")");
  EXPECT_EQ(std::filesystem::file_size(dir / "archive.zip"), 120'000u);

  DownloadTarget unwritable = target();
  unwritable.file = dir / "missing-folder" / "a.zip";
  server.route("/ok", mbl::testing::ok_route("x"));
  // A missing parent folder surfaces as the system's plain error text.
  EXPECT_EQ(download("/ok", unwritable).error(), "No such file or directory");
}

TEST(DownloadFolder, ArchivesGoToAPrivateFolderUnderUniqueNames) {
  auto first = new_archive_path("MinGit.zip");
  auto second = new_archive_path("MinGit.zip");
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(first->filename().string().ends_with("-MinGit.zip"));
  EXPECT_EQ(first->parent_path(), second->parent_path());

  struct stat st {};
  ASSERT_EQ(::lstat(first->parent_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The folder has mode 0700 and is owned by the effective user; the file grants nothing to group
  // or others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  ASSERT_EQ(::lstat(first->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);

  // Empty names, dot names and any name with a separator are refused.
  for (const char* bad : {"", ".", "..", "a/b.zip", "../x.zip"})
    EXPECT_FALSE(new_archive_path(bad).has_value()) << bad;

  // A cleaner of the temporary folder took it away: a new one is made.
  std::filesystem::remove_all(first->parent_path());
  auto third = new_archive_path("node.tar.xz");
  ASSERT_TRUE(third.has_value()) << third.error();
  EXPECT_TRUE(std::filesystem::exists(*third));
  // After the folder is removed, a fresh folder at a different path is made.
  EXPECT_NE(third->parent_path(), first->parent_path());
  std::filesystem::remove_all(third->parent_path());
}
