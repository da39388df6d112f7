// Reading the server's output: the address a line announces, the port of
// the network modes, the packages its error output names, and what each
// reader sends to the frontend.
#include <gtest/gtest.h>

#include "mossbell/server/missing_packages.h"
#include "mossbell/server/server_output.h"
#include "support/fake_app.h"

using namespace mbl;
using mbl::testing::FakeApp;

TEST(ServerOutputLine, FindsTheLocalAddressItAnnounces) {
  struct Case {
    const char* line;
    // std::nullopt means the line announces no address at all.
    std::optional<std::string> address;
  };
  const Case cases[] = {
      {"Go to: http://0.0.0.0:8000/ to open MossBell", "http://localhost:8000/"},
      {"Go to: http://127.0.0.1:8000 to open", "http://127.0.0.1:8000"},
      {"listening at http://localhost:8000", "http://localhost:8000"},
      {"url=\"http://127.0.0.1:8000/\" ready", "http://127.0.0.1:8000/"},
      {"url='http://localhost:3000/app'.", "http://localhost:3000/app"},
      {"see http://localhost:8000, then", "http://localhost:8000,"},
      {"tab\thttp://127.0.0.1:9\tafter", "http://127.0.0.1:9"},
      // U+3000, a wide white space, ends the address too.
      {"at http://localhost:8000\xE3\x80\x80now", "http://localhost:8000"},
      {"http://0.0.0.0:1/x?next=http://0.0.0.0:2", "http://localhost:1/x?next=http://localhost:2"},
      // Not local: only the phrases can still give an address.
      {"Go to: http://192.168.1.5:8000/", std::nullopt},
      {"http://192.168.1.5 server is running on port 8123", "http://localhost:8123"},
      {"Server is running on port 8000", "http://localhost:8000"},
      {"Server is running on port 1024", std::nullopt},
      {"Server is running on port 65535", std::nullopt},
      {"Server is running on port 65534", "http://localhost:65534"},
      {"Listening on port: 3000", "http://localhost:3000"},
      {"LISTENING ON PORT :3000:", "http://localhost:3000"},
      {"listening on port +4000", "http://localhost:4000"},
      {"server is running (pid 70000) on port 5000", "http://localhost:5000"},
      {"HTTP://LOCALHOST:8000", std::nullopt},
      {"listening on 8000", std::nullopt},
      {"", std::nullopt},
  };
  // Each failure prints its input line, which names the failing case.
  for (const auto& c : cases) EXPECT_EQ(parse_server_output_line(c.line), c.address) << c.line;
}

// announced_port uses the number after the colon only when nothing but slashes follows it. A path,
// a missing port or an out-of-range value such as 99999 falls back to 8000; a leading plus sign is
// accepted.
TEST(ServerOutputLine, PortOfTheNetworkModes) {
  const std::pair<const char*, std::uint16_t> cases[] = {
      {"http://localhost:3000/", 3000}, {"http://localhost:3000", 3000},
      {"http://localhost/", 8000},      {"http://localhost:3000/app", 8000},
      {"http://localhost:99999", 8000}, {"http://localhost:+81//", 81},
  };
  for (const auto& [address, port] : cases) EXPECT_EQ(announced_port(address), port) << address;
}

// Modes compare case-sensitively: only "desktop" sends bell-desktop-ready, and only "lan" and
// "public" send bell-network-ready. Each reader announces at most once, so the port 9000 line is
// logged but not announced. The import hook's loopback line is never taken for the server's
// address.
TEST(ServerOutputLine, ReadersForwardEveryLineAndAnnounceOncePerMode) {
  struct Case {
    const char* mode;
    std::size_t desktop_ready;
    std::size_t network_ready;
  };
  const Case cases[] = {{"normal", 0, 0}, {"debug", 0, 0}, {"Desktop", 0, 0}, {"LAN", 0, 0},
                        {"desktop", 1, 0}, {"lan", 0, 1},   {"public", 0, 1}};
  for (const auto& c : cases) {
    FakeApp app;
    StdoutForwarder out(app, c.mode);
    // The import hook's line names a loopback accelerator, not the server.
    for (const char* line : {"[GitHub Proxy] URL interceptor loaded, proxy: http://127.0.0.1:7000",
                             "booting", "Go to: http://0.0.0.0:8000/", "Go to: http://localhost:9000/"})
      out.forward(line);
    const auto logs = app.events_named("process-log");
    // Four lines in gives four logs out: every line is forwarded whether it announced anything or
    // not.
    ASSERT_EQ(logs.size(), 4u) << c.mode;
    // Each forwarded line keeps its text behind an "INFO: " prefix.
    EXPECT_EQ(logs[2].payload, "INFO: Go to: http://0.0.0.0:8000/") << c.mode;
    const auto desktop = app.events_named("bell-desktop-ready");
    const auto network = app.events_named("bell-network-ready");
    ASSERT_EQ(desktop.size(), c.desktop_ready) << c.mode;
    ASSERT_EQ(network.size(), c.network_ready) << c.mode;
    if (!desktop.empty()) EXPECT_EQ(desktop[0].payload, "http://localhost:8000/");
    if (!network.empty()) EXPECT_EQ(network[0].payload, (Json{{"mode", c.mode}, {"port", 8000}}));
  }
}

// missing_package_in takes the quoted name (single, double or back-tick quotes) after either
// phrase. A scoped name anywhere in the line wins; otherwise the first match counts. Of a path it
// keeps "@scope/name" or the first segment. Relative or absolute paths, Node built-ins with or
// without "node:", names npm refuses, empty or unclosed quotes and lower-case phrasing give
// nothing.
TEST(MissingPackages, NamesTheErrorLinesReport) {
  struct Case {
    const char* line;
    std::optional<std::string> package;
  };
  const Case cases[] = {
      {"Error [ERR_MODULE_NOT_FOUND]: Cannot find package 'express' imported from /a/server.js",
       "express"},
      {"Error: Cannot find module \"socket.io\"", "socket.io"},
      {"Error: Cannot find module `yaml`", "yaml"},
      {"Error: Cannot find module '@scope/pkg/lib'", "@scope/pkg"},
      {"Error: Cannot find module '@scope/pkg'", "@scope/pkg"},
      {"Error: Cannot find module 'lodash/fp/get.js'", "lodash"},
      // The scoped form wins wherever it stands in the line.
      {"Cannot find module 'plain' required by Cannot find module '@s/x'", "@s/x"},
      {"Cannot find package 'first' ... Cannot find package 'second'", "first"},
      {"Error: Cannot find module './local.js'", std::nullopt},
      {"Error: Cannot find module '/abs/path.js'", std::nullopt},
      {"Error: Cannot find module 'fs'", std::nullopt},
      {"Error: Cannot find module 'child_process'", std::nullopt},
      {"Error: Cannot find module 'fs/promises'", std::nullopt},
      {"Error: Cannot find module 'node:fs'", std::nullopt},
      {"Error: Cannot find module 'C:\\\\app\\\\x.js'", std::nullopt},
      {"Error: Cannot find module '-rf'", std::nullopt},
      {"Error: Cannot find module 'name@1.2.3'", std::nullopt},
      {"Error: Cannot find module '@'", std::nullopt},
      {"Error: Cannot find module ''", std::nullopt},
      {"Error: Cannot find module 'unclosed", std::nullopt},
      {"code: 'ERR_MODULE_NOT_FOUND'", std::nullopt},
      {"cannot find module 'lower-case-phrase'", std::nullopt},
      {"TypeError: x is not a function", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(missing_package_in(c.line), c.package) << c.line;
}

TEST(MissingPackages, AVeryLongLineIsScannedWithoutHarm) {
  // A recursive pattern matcher would exhaust the stack on this.
  const std::string line = "Cannot find module '" + std::string(4'000'000, 'a') + "'";
  EXPECT_EQ(missing_package_in(line), std::nullopt) << "longer than npm allows";
}

// MissingPackageCollector logs every error line at once with an "ERROR: " prefix. It holds the
// names back until report, which sends one bell-missing-dep event with each name once, in
// first-seen order, plus the given folder as qv_dir.
TEST(MissingPackages, CollectorForwardsLinesAndReportsEachNameOnce) {
  FakeApp app;
  MissingPackageCollector err(app);
  for (const char* line : {"Cannot find package 'left-pad' imported from a", "plain error",
                           "Cannot find module '@s/x/y'", "Cannot find package 'left-pad' imported from b"})
    err.forward(line);
  const auto logs = app.events_named("process-log");
  ASSERT_EQ(logs.size(), 4u);
  // A line that names no package is still logged.
  EXPECT_EQ(logs[1].payload, "ERROR: plain error");
  EXPECT_TRUE(app.events_named("bell-missing-dep").empty()) << "only once the output has ended";

  err.report("/srv/mossbell/1.0.0");
  const auto reports = app.events_named("bell-missing-dep");
  ASSERT_EQ(reports.size(), 1u);
  // left-pad, seen twice, appears once, and "@s/x/y" is cut down to its scope and name.
  EXPECT_EQ(reports[0].payload,
            (Json{{"packages", {"left-pad", "@s/x"}}, {"qv_dir", "/srv/mossbell/1.0.0"}}));

  // A collector that found no name sends nothing on report, even after a line mentioning
  // ERR_MODULE_NOT_FOUND.
  FakeApp quiet;
  MissingPackageCollector none(quiet);
  none.forward("ERR_MODULE_NOT_FOUND somewhere");
  none.report("/srv");
  EXPECT_TRUE(quiet.events_named("bell-missing-dep").empty());
}
