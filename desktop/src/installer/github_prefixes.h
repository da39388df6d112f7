#pragma once
// The GitHub-accelerator prefixes a GitHub download races across
// (utils/download_candidates.h), built from the launcher settings and the
// accelerator-list service.
#include <asio.hpp>

#include <expected>
#include <string>
#include <vector>

#include "lib/app.h"
#include "types/release.h"
#include "types/settings_records.h"
#include "utils/download_candidates.h"
#include "utils/http/client.h"

namespace mbl {

// The prefix list: the empty prefix (the plain address) first; then, when
// the accelerator is on or a network proxy is configured, the configured
// prefix as stored and the three fastest prefixes of the accelerator-list
// service (asked afresh, within 3 seconds) that are not listed yet. Never
// fails: a slow, broken or refusing service only leaves its prefixes out.
asio::awaitable<std::vector<std::string>> github_proxy_prefixes(GithubProxyConfig github,
                                                                ProxyMode network_mode);

// The same, from the launcher settings read afresh.
asio::awaitable<std::vector<std::string>> github_proxy_prefixes(App& app);

// What an installer calls: the prefix list of the current settings first
// (for every address), then the selection of utils/download_candidates.h.
asio::awaitable<std::expected<ChosenDownload, std::string>> select_download_url(
    App& app, http::Client client, std::string url);

}  // namespace mbl
