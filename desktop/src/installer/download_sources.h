#pragma once
// The fixed sources of a runtime download, tried one after the other. A
// source may carry the checksum list of its release folder, which is read
// first; an accelerated source races a GitHub address across the
// accelerator prefixes.
#include <asio.hpp>

#include <expected>
#include <string>
#include <string_view>

#include "types/settings_records.h"
#include "utils/download_candidates.h"
#include "utils/http/client.h"
#include "utils/text.h"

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
  Lang lang = Lang::zh;
  // For an accelerated source: the settings that build the prefix list.
  GithubProxyConfig github;
  ProxyMode network_mode = ProxyMode::none;
};

struct ChosenSource {
  ChosenDownload download;
  // From the source's checksum list; empty for a source without one.
  std::string sha256;
};

// Why a source gave no download; the failure has been logged with the source.
struct SourceFailure {
  // The integrity text when the source's checksum list has no line for the
  // archive; empty for any other failure.
  std::string integrity;
};

// Asks one source: its open download (a success status) or its failure.
asio::awaitable<std::expected<ChosenSource, SourceFailure>> try_source(const http::Client& client,
                                                                       const DownloadSource& source,
                                                                       const SourceRun& run);

// The WARN line of a failed source: its failure line and `error`.
void log_source_failure(const DownloadSource& source, const SourceRun& run, std::string_view error);

// "Integrity check failed: ..." texts of the installers.
std::string missing_checksum_text(Lang lang, std::string_view list_url, std::string_view archive);
std::string checksum_mismatch_text(Lang lang, std::string_view archive);

}  // namespace mbl
