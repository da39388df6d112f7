#pragma once
// The fixed sources of a runtime download, tried one after the other: the
// first that answers with a success status is the download itself. A
// source may carry the checksum list of its release folder, which is read
// first; an accelerated source races a GitHub address across the
// accelerator prefixes.
#include <asio.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/settings_records.h"
#include "utils/download_candidates.h"
#include "utils/http/client.h"

namespace mbl {

struct DownloadSource {
  enum class Kind { mirror, direct, accelerated };
  Kind kind = Kind::mirror;
  // How the log lines name it: "Aliyun mirror" / "阿里云镜像", a host
  // name for a direct source.
  std::string name_en;
  std::string name_zh;
  std::string url;
  // The SHASUMS256.txt beside the archive at this source; empty when the
  // checksum is pinned with the package instead.
  std::string checksums_url;
};

struct SourceRun {
  std::string_view log_target;
  std::string product;       // "Node.js", "MinGit"
  std::string archive_name;  // the name in the checksum list
  bool english = false;
  // For an accelerated source: the settings that build the prefix list.
  GithubProxyConfig github;
  ProxyMode network_mode = ProxyMode::none;
};

struct ChosenSource {
  ChosenDownload download;
  // From the source's checksum list; empty for a source without one.
  std::string sha256;
};

// The first source that answers, or nothing when none does. Fails only
// when a source's checksum list has no line for the archive.
asio::awaitable<std::expected<std::optional<ChosenSource>, std::string>> choose_source(
    const http::Client& client, const std::vector<DownloadSource>& sources, const SourceRun& run);

// "Integrity check failed: ..." texts of the installers.
std::string missing_checksum_text(bool english, std::string_view list_url, std::string_view archive);
std::string checksum_mismatch_text(bool english, std::string_view archive);

}  // namespace mbl
