#pragma once
// The launcher's self-update: the release manifest from the first endpoint
// that serves a valid one, a download of the new executable, its signature
// checked against the built-in public key, and only then the executable
// replaced. The shell restarts the launcher afterwards.
#include <asio.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "updater/manifest.h"
#include "updater/semver.h"
#include "types/json.h"

namespace mbl::updater {

struct Settings {
  std::vector<std::string> endpoints;  // tried in this order
  std::string public_key;              // base64 of the public-key file
};

struct Update {
  SemVer current_version;
  SemVer version;
  std::string notes;
  std::optional<std::string> date;
  Download download;
};

// What the page learns of an update: {version, currentVersion, notes, date}.
Json describe(const Update& update);

inline constexpr std::string_view kNoValidManifest = "Could not fetch a valid release JSON from the remote";

// A newer release than `current`, or nothing when the manifest's version is
// not newer.
asio::awaitable<std::expected<std::optional<Update>, std::string>> check(const Settings& settings,
                                                                         const SemVer& current);

struct Progress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
};
using ProgressFn = std::function<void(const Progress&)>;

// Downloads the update, verifies it and replaces the running executable
// (platform::current_exe). On any failure the executable stays as it was.
asio::awaitable<std::expected<void, std::string>> download_and_install(const Update& update,
                                                                       const Settings& settings,
                                                                       ProgressFn on_progress = {});

}  // namespace mbl::updater
