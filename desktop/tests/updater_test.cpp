/*
 * Tests the self-updater from its parts up: strict semantic version parsing and ordering, signing
 * and verifying against a trusted public key, and release manifest parsing. It then runs check and
 * download_and_install against a loopback HTTP server. The SelfUpdate fixture makes a fresh key
 * pair, trusts its public key in settings and writes an executable in a temporary folder. publish
 * routes a signed release and its manifest, check asks the configured endpoints and install
 * replaces the file, whose bytes, mode and folder are then inspected.
 */
#include "updater/install.h"
#include "updater/manifest.h"
#include "updater/semver.h"
#include "updater/signature.h"
#include "updater/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/current_exe.h"
#include "support/fake_app.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

using namespace mbl;
using mbl::testing::entries_of;
using mbl::testing::LoopbackServer;
using mbl::testing::ok_route;
using mbl::testing::read_file;
using mbl::testing::run_task;
using mbl::testing::status_route;
using mbl::testing::TempDir;
using mbl::testing::write_file;
namespace fs = std::filesystem;

namespace {

// Throws on a bad literal, so a typo in a test version surfaces as an exception instead of a read
// of an empty result.
SemVer v(std::string_view text) {
  auto parsed = parse_semver(text);
  if (!parsed) throw std::runtime_error(parsed.error());
  return *parsed;
}

// ---- versions --------------------------------------------------------------

TEST(SemVer, ParsesStrictSemanticVersions) {
  const auto p = v("1.10.0-rc.2+build.7");
  // Prerelease identifiers are split on dots, while build metadata stays one string; to_string
  // rebuilds the exact input.
  EXPECT_EQ(std::tie(p.major, p.minor, p.patch), std::make_tuple(1u, 10u, 0u));
  EXPECT_EQ(p.pre, (std::vector<std::string>{"rc", "2"}));
  EXPECT_EQ(p.build, "build.7");
  EXPECT_EQ(p.to_string(), "1.10.0-rc.2+build.7");
  // Refused: missing or extra parts, a leading v, leading zeros in numbers or numeric prerelease
  // identifiers, empty identifiers, surrounding spaces, characters outside the identifier set, and
  // a major number too large to hold.
  for (const char* bad : {"", "1", "1.0", "1.0.8.1", "v1.0.8", "1.0.x", "01.0.8", "1.00.8", "1.0.-8", "1.0.8-",
                          "1.0.8-01", "1.0.8-a..b", "1.0.8+", "1.0.8 ", " 1.0.8", "1.0.8-a_b",
                          "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semver(bad)) << "'" << bad << "'";
}

TEST(SemVer, OrdersByPrecedence) {
  // Each is lower than the next.
  const char* ascending[] = {"0.9.9",        "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",            "1.0.8",
                             "1.0.10",       "1.1.0",         "2.0.0"};
  // Neighbours are compared both ways, so operator< and operator> must agree. The list follows
  // semantic-versioning precedence: a prerelease is below its release, and numeric identifiers
  // compare by value (beta.2 before beta.11). A longer list wins when the shorter one is its
  // prefix (alpha before alpha.1), and numeric identifiers sort before alphanumeric ones (alpha.1
  // before alpha.beta).
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
  }
  // Build metadata takes no part in comparison.
  EXPECT_EQ(v("1.0.8+a"), v("1.0.8+b"));
}

// ---- signatures --------------------------------------------------------------

TEST(Signature, BothAlgorithmsVerifyWithTheSigningKey) {
  const auto pair = signing::generate_key_pair();
  const std::string data = "\x7f" "ELF new launcher build";
  for (auto algorithm : {signing::Algorithm::plain, signing::Algorithm::prehashed}) {
    // The trusted comment carries a tab, which sign accepts, while a newline is refused in a later
    // test.
    const auto sig = signing::sign(data, pair.secret_key, algorithm, "timestamp:1700000000\tfile:launcher");
    ASSERT_TRUE(sig);
    EXPECT_TRUE(signing::verify(data, *sig, pair.public_key)) << *sig;
    // The key line names the algorithm.
    const auto line = signing::unbase64_text(sig->substr(sig->find('\n') + 1, 100));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->substr(0, 2), algorithm == signing::Algorithm::plain ? "Ed" : "ED");
  }
}

TEST(Signature, RefusesWhatTheTrustedKeyDidNotSign) {
  const auto pair = signing::generate_key_pair();
  const auto other = signing::generate_key_pair();
  const std::string data = "launcher bytes";
  const std::string sig = *signing::sign(data, pair.secret_key, signing::Algorithm::plain, "trusted");

  // Another key, and another key that claims the trusted key's id.
  auto impostor = other.secret_key;
  // The impostor carries the trusted key's id, so verification cannot stop at the id check and
  // must fail on the signature itself.
  impostor.id = pair.public_key.id;
  const std::string forged = *signing::sign(data, impostor, signing::Algorithm::plain, "trusted");

  // The trusted comment changed after signing.
  std::string retold = sig;
  // 24 is the length of "trusted comment: trusted" (17 + 7 characters). The replacement has the
  // same length, so only the comment text differs.
  retold.replace(retold.find("trusted comment: trusted"), 24, "trusted comment: altered");

  struct Case {
    std::string name, data, signature, error_part;
  };
  // A foreign key is named in the error by its id. The three-lines case cuts the text at the
  // newline before its last line, dropping that line; rfind starts at size - 2 to skip the final
  // newline.
  const Case cases[] = {
      {"changed file", data + "!", sig, "does not match"},
      {"foreign key", data, *signing::sign(data, other.secret_key, signing::Algorithm::plain, "t"),
       "with key " + signing::key_id_text(other.public_key.id)},
      {"forged key id", data, forged, "does not match"},
      {"changed trusted comment", data, retold, "trusted comment"},
      {"empty", data, "", "malformed"},
      {"three lines", data, sig.substr(0, sig.rfind('\n', sig.size() - 2) + 1), "malformed"},
      {"not base64", data, "untrusted comment: x\n!!!!\ntrusted comment: t\n????\n", "malformed"},
  };
  for (const auto& c : cases) {
    auto result = signing::verify(c.data, c.signature, pair.public_key);
    ASSERT_FALSE(result) << c.name;
    EXPECT_NE(result.error().find(c.error_part), std::string::npos) << c.name << ": " << result.error();
  }
}

TEST(Signature, UnknownAlgorithmAndMultiLineCommentsAreRefused) {
  const auto pair = signing::generate_key_pair();
  // A trusted comment spanning two lines is refused at signing.
  EXPECT_FALSE(signing::sign("x", pair.secret_key, signing::Algorithm::plain, "two\nlines"));

  std::string sig = *signing::sign("x", pair.secret_key, signing::Algorithm::plain, "t");
  // start and end bound the second line. Changing its second decoded byte yields an algorithm name
  // that verify does not know, and the line is re-encoded in place.
  const auto start = sig.find('\n') + 1, end = sig.find('\n', start);
  std::string line = *signing::unbase64_text(sig.substr(start, end - start));
  line[1] = 'X';
  sig.replace(start, end - start, signing::base64_text(line));
  auto result = signing::verify("x", sig, pair.public_key);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("unsupported signature algorithm"), std::string::npos) << result.error();
}

TEST(Signature, PublicKeyFileRoundTripsAndRejectsDamage) {
  const auto pair = signing::generate_key_pair();
  const std::string file = signing::public_key_file(pair.public_key);
  // The key file reads back to the same id and key bytes.
  const auto back = signing::read_public_key_file(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, pair.public_key.id);
  EXPECT_EQ(back->key, pair.public_key.key);
  EXPECT_EQ(signing::base64_text(file).size(), 152u);
  // Refused: empty text, the comment line alone, the key line alone, a key line whose tail is
  // replaced, and a first line without the expected comment form.
  for (const std::string& bad : {std::string(), file.substr(0, file.find('\n') + 1), file.substr(file.find('\n') + 1),
                                 file.substr(0, file.size() - 4) + "AA\n", "comment\n" + file.substr(file.find('\n') + 1)})
    EXPECT_FALSE(signing::read_public_key_file(bad)) << bad;
}

// ---- manifests --------------------------------------------------------------

TEST(Manifest, ReadsTheReleaseAndItsDownload) {
  // The manifest accepts a leading v in the version even though parse_semver refuses v1.0.8, and
  // the notes pass through as UTF-8.
  const auto m = updater::parse_manifest(Json::parse(R"({"version": "v1.1.0", "notes": "修复", "pub_date":
      "2025-02-01T08:00:00Z", "platforms": {"linux-x86_64": {"url": "http://h/x", "signature": "c2ln"}}})"));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, v("1.1.0"));
  EXPECT_EQ(m->notes, "修复");
  EXPECT_EQ(m->pub_date, "2025-02-01T08:00:00Z");
  // platform_download picks the entry for this platform, linux-x86_64.
  const auto d = updater::platform_download(*m);
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->url, "http://h/x");
  EXPECT_EQ(d->signature, "c2ln");
}

TEST(Manifest, WhatIsNotAManifest) {
  // Not a manifest: anything but an object, a missing or non-text version, a version that is not
  // semantic, and notes, pub_date or platforms of the wrong type. A missing url or signature is
  // not checked at this stage.
  for (const char* text : {R"([])", R"("1.1.0")", R"({})", R"({"version": 110})", R"({"version": "latest"})",
                           R"({"version": "1.1.0", "notes": 3})", R"({"version": "1.1.0", "pub_date": {}})",
                           R"({"version": "1.1.0", "platforms": []})"})
    EXPECT_FALSE(updater::parse_manifest(Json::parse(text))) << text;
}

TEST(Manifest, DownloadNeedsAnAddressAndASignature) {
  const std::pair<const char*, std::string_view> cases[] = {
      {R"({"linux-x86_64": {"signature": "c2ln"}})", "the `url` field was not set on the updater response"},
      {R"({"linux-x86_64": {"url": "", "signature": "c2ln"}})", "the `url` field was not set on the updater response"},
      {R"({"linux-x86_64": {"url": "http://h/x"}})", "the `signature` field was not set on the updater response"},
      {R"({"linux-x86_64": {"url": "http://h/x", "signature": null}})",
       "the `signature` field was not set on the updater response"},
      {R"({"windows-x86_64": {"url": "http://h/x", "signature": "c2ln"}})", "no download for linux-x86_64"},
  };
  for (const auto& [platforms, error] : cases) {
    // Only version and platforms are given, so notes and pub_date are optional; the manifest parse
    // must succeed for the dereference below.
    Json body = {{"version", "1.1.0"}, {"platforms", Json::parse(platforms)}};
    const auto d = updater::platform_download(*updater::parse_manifest(body));
    ASSERT_FALSE(d) << platforms;
    EXPECT_NE(d.error().find(error), std::string::npos) << d.error();
  }
}

// ---- check and install over loopback -------------------------------------------------

std::string manifest_text(std::string_view version, const Json& linux_entry) {
  Json m = {{"version", version}, {"notes", "Fixes"}, {"pub_date", "2025-02-01T08:00:00Z"},
            {"platforms", {{"linux-x86_64", linux_entry}}}};
  return m.dump();
}

class SelfUpdate : public ::testing::Test {
 protected:
  // Fields are built in declaration order, so dir exists before exe is derived from it. The body
  // then trusts the fresh public key and writes the 0755 executable that installs replace.
  SelfUpdate() : keys(signing::generate_key_pair()) {
    settings.public_key = signing::base64_text(signing::public_key_file(keys.public_key));
    write_file(exe, "old launcher");
    ::chmod(exe.c_str(), 0755);
  }

  // The manifest signature field for `data` signed with `key`.
  std::string signature_of(const std::string& data, const signing::SecretKey& key,
                           signing::Algorithm algorithm = signing::Algorithm::plain) {
    // The trusted comment is fixed. The manifest's signature field carries the whole signature
    // text in base64.
    return signing::base64_text(*signing::sign(data, key, algorithm, "timestamp:1\tfile:launcher"));
  }

  // Publishes `data` as the new release on the server, signed as given.
  void publish(const std::string& data, const std::string& signature, const std::string& version = "1.1.0") {
    // The manifest points at the release route and becomes the only endpoint, replacing any
    // earlier list.
    server.route("/release/launcher", ok_route(data));
    server.route("/latest.json", ok_route(manifest_text(version, {{"url", server.url("/release/launcher")},
                                                                  {"signature", signature}})));
    settings.endpoints = {server.url("/latest.json")};
  }

  // Checks against 1.0.8 unless told otherwise.
  std::expected<std::optional<updater::Update>, std::string> check(const SemVer& current = v("1.0.8")) {
    return run_task(rt, updater::check(settings, current));
  }

  std::expected<void, std::string> install(const updater::Update& update, updater::ProgressFn progress = {}) {
    // The current-executable path is overridden to exe for the install, so the replacement lands
    // in the temporary folder.
    platform::ScopedExePathOverride pretend(exe);
    return run_task(rt, updater::download_and_install(update, settings, std::move(progress)));
  }

  updater::Update checked_update() {
    auto found = check();
    // A failed check and an empty result both throw, with a message that tells them apart.
    if (!found || !*found) throw std::runtime_error("no update: " + (found ? std::string("none") : found.error()));
    return **found;
  }

  // Everything in the executable's folder: a failed install leaves no trace.
  std::vector<std::string> folder_entries() { return entries_of(dir.path()); }

  Runtime rt{2, 2};
  LoopbackServer server;
  TempDir dir;
  fs::path exe = dir / "mossbell-launcher-gui";
  signing::KeyPair keys;
  updater::Settings settings;
};

TEST_F(SelfUpdate, FailingEndpointsPassTheCheckToTheNextOne) {
  publish("new", signature_of("new", keys.secret_key));
  // The port of a server already destroyed, so nothing answers there when check runs.
  int closed_port;
  {
    LoopbackServer gone;
    closed_port = gone.port();
  }
  server.route("/broken.json", ok_route("{not json"));
  server.route("/wrong.json", ok_route(R"({"name": "not a manifest"})"));
  server.route("/missing.json", status_route(404));
  // Endpoints are asked in order. An unreachable one, a 404, broken JSON and JSON that is not a
  // manifest each pass the check on, and the request log shows each asked once.
  settings.endpoints = {"http://127.0.0.1:" + std::to_string(closed_port) + "/latest.json",
                        server.url("/missing.json"), server.url("/broken.json"), server.url("/wrong.json"),
                        server.url("/latest.json")};

  const auto found = check();
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, v("1.1.0"));
  EXPECT_EQ((*found)->download.url, server.url("/release/launcher"));
  // describe reports the new and current versions, the notes and the publication date.
  EXPECT_EQ(updater::describe(**found),
            (Json{{"version", "1.1.0"}, {"currentVersion", "1.0.8"}, {"notes", "Fixes"},
                  {"date", "2025-02-01T08:00:00Z"}}));
  EXPECT_EQ(server.request_paths(),
            (std::vector<std::string>{"/missing.json", "/broken.json", "/wrong.json", "/latest.json"}));
}

TEST_F(SelfUpdate, TheFirstValidManifestIsUsedAndTheRestAreNotAsked) {
  server.route("/a.json", ok_route(manifest_text("1.2.0", {{"url", "http://x/a"}, {"signature", "c2ln"}})));
  server.route("/b.json", ok_route(manifest_text("1.3.0", {{"url", "http://x/b"}, {"signature", "c2ln"}})));
  settings.endpoints = {server.url("/a.json"), server.url("/b.json")};
  const auto found = check();
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->version, v("1.2.0"));
  // Only the first endpoint was asked, though the second offers a higher version.
  EXPECT_EQ(server.request_paths(), (std::vector<std::string>{"/a.json"}));
}

TEST_F(SelfUpdate, NoEndpointWithAValidManifest) {
  server.route("/down.json", status_route(503));
  settings.endpoints = {server.url("/down.json"), server.url("/nothing-here.json")};
  const auto found = check();
  ASSERT_FALSE(found);
  // A 503 and an unrouted path both fail, and the error is one fixed text rather than the last
  // endpoint's.
  EXPECT_EQ(found.error(), "Could not fetch a valid release JSON from the remote");
}

TEST_F(SelfUpdate, OnlyANewerVersionIsAnUpdate) {
  // 1.0.8-rc.1 is below 1.0.8 and 1.0.8+rebuild equals it, so neither is newer, while 1.0.9-beta
  // is.
  const std::pair<const char*, bool> cases[] = {
      {"1.0.7", false}, {"1.0.8", false}, {"1.0.8-rc.1", false}, {"1.0.8+rebuild", false},
      {"0.9.20", false}, {"1.0.9-beta", true}, {"1.0.9", true}, {"2.0.0", true}};
  for (const auto& [version, newer] : cases) {
    // Not newer is no update even when the manifest has no download at all.
    server.route("/latest.json", ok_route(Json{{"version", version}}.dump()));
    if (newer)
      server.route("/latest.json",
                   ok_route(manifest_text(version, {{"url", "http://x/y"}, {"signature", "c2ln"}})));
    settings.endpoints = {server.url("/latest.json")};
    const auto found = check();
    ASSERT_TRUE(found) << version << ": " << found.error();
    EXPECT_EQ(found->has_value(), newer) << version;
  }
}

TEST_F(SelfUpdate, NewerReleaseWithoutAddressOrSignatureFailsWithItsText) {
  const std::pair<Json, const char*> cases[] = {
      {{{"signature", "c2ln"}}, "the `url` field was not set on the updater response"},
      {{{"url", "http://x/y"}}, "the `signature` field was not set on the updater response"},
  };
  // For a newer release, a missing url or signature makes the whole check fail with
  // platform_download's text.
  for (const auto& [entry, text] : cases) {
    server.route("/latest.json", ok_route(manifest_text("1.1.0", entry)));
    settings.endpoints = {server.url("/latest.json")};
    const auto found = check();
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), text);
  }
}

TEST_F(SelfUpdate, AVerifiedDownloadReplacesTheExecutable) {
  // 300 KiB is 307200 bytes; the last progress report must show that figure as both downloaded and
  // total, and each report must grow.
  const std::string build(300 * 1024, 'L');
  for (auto algorithm : {signing::Algorithm::plain, signing::Algorithm::prehashed}) {
    // Reset before each algorithm, so the second round also replaces the old contents.
    write_file(exe, "old launcher");
    publish(build, signature_of(build, keys.secret_key, algorithm));
    std::vector<updater::Progress> seen;
    const auto installed = install(checked_update(), [&](const updater::Progress& p) { seen.push_back(p); });
    ASSERT_TRUE(installed) << installed.error();

    EXPECT_EQ(read_file(exe), build);
    struct stat st {};
    ASSERT_EQ(::stat(exe.c_str(), &st), 0);
    // The new file keeps mode 0755, and no temporary file is left beside it.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"mossbell-launcher-gui"}));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().downloaded, build.size());
    EXPECT_EQ(seen.back().total, build.size());
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].downloaded, seen[i - 1].downloaded);
  }
}

TEST_F(SelfUpdate, NothingUnverifiedIsInstalled) {
  const auto other = signing::generate_key_pair();
  const std::string build = "new launcher";
  struct Case {
    std::string name;
    std::string served;     // what the download answers
    std::string signature;  // the manifest's signature field
    std::string error_part;
  };
  // Each manifest is well formed, so the check passes and only verification fails. The error then
  // carries the fixed prefix and names the reason.
  const Case cases[] = {
      {"foreign key", build, signature_of(build, other.secret_key), "signature was made with key"},
      {"tampered download", build + "+virus", signature_of(build, keys.secret_key), "does not match"},
      {"signature of something else", build, signature_of("other file", keys.secret_key), "does not match"},
      {"signature not base64", build, "%%%", "not base64"},
      {"signature file damaged", build, signing::base64_text("untrusted comment: x\n"), "malformed"},
  };
  for (const auto& c : cases) {
    publish(c.served, c.signature);
    const auto installed = install(checked_update());
    ASSERT_FALSE(installed) << c.name;
    EXPECT_TRUE(installed.error().starts_with("The update was not installed: ")) << installed.error();
    EXPECT_NE(installed.error().find(c.error_part), std::string::npos) << c.name << ": " << installed.error();
    // The executable is unchanged, and nothing else appears in its folder.
    EXPECT_EQ(read_file(exe), "old launcher") << c.name;
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"mossbell-launcher-gui"})) << c.name;
  }
}

TEST_F(SelfUpdate, AFailedDownloadLeavesTheExecutable) {
  publish("new", signature_of("new", keys.secret_key));
  // The update is checked while the release route still serves. The route is then replaced with a
  // 404, so only the download fails, and the status line appears in the error.
  const auto update = checked_update();
  server.route("/release/launcher", status_route(404, "gone"));
  const auto installed = install(update);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "Failed to download the update: 404 Not Found");
  EXPECT_EQ(read_file(exe), "old launcher");
}

TEST(ReplaceExecutable, AFolderThatCannotTakeTheFileLeavesNothingBehind) {
  TempDir dir;
  const auto missing = dir / "no-such-folder" / "launcher";
  // The target's folder does not exist, so writing there fails, and the test folder must stay
  // empty afterwards.
  const auto result = updater::replace_executable("bytes", missing);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to install the update: ")) << result.error();
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
