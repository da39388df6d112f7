#pragma once
// The release manifest ("latest.json") the update endpoints serve:
//   {"version": "1.0.9", "notes": "...", "pub_date": "2025-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "...", "signature": "..."}}}
// `signature` is the base64 text of the download's signature file.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "updater/semver.h"
#include "types/json.h"

namespace mbl::updater {

// The platform entry this build installs.
inline constexpr std::string_view kPlatform = "linux-x86_64";

struct Manifest {
  SemVer version;
  std::string notes;
  std::optional<std::string> pub_date;
  Json platforms;  // an object, or null when the manifest has none
};

struct Download {
  std::string url;
  std::string signature;
};

// A valid manifest is an object whose `version` reads as a semantic version
// (a leading "v" allowed); `notes` and `pub_date`, when present, are texts
// and `platforms` an object. Anything else is not a manifest at all.
std::expected<Manifest, std::string> parse_manifest(const Json& body);

// This platform's download of a manifest.
std::expected<Download, std::string> platform_download(const Manifest& manifest);

}  // namespace mbl::updater
