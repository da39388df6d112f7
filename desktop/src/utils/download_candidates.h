#pragma once
// GitHub downloads are tried at several addresses at once: the address
// itself and the same address behind each GitHub-accelerator prefix (a
// service that fetches the GitHub address given to it as its path). The
// first candidate to answer with a 2xx status wins, and its open response is
// the download itself: the others are dropped, nothing is asked twice.
#include <asio.hpp>

#include <expected>
#include <string>
#include <vector>

#include "utils/http/client.h"

namespace mbl {

// A candidate that answered with a success status, its body unread.
struct ChosenDownload {
  std::string url;
  http::Response response;
};

// One candidate per prefix, prefix + address, in list order; a GitHub API
// address is never prefixed.
std::vector<std::string> build_download_candidates(const std::vector<std::string>& prefixes,
                                                   const std::string& url);

// One GET of a candidate: a 2xx answer, or "HTTP Error: 404 Not Found", or
// the client's own error text.
asio::awaitable<std::expected<ChosenDownload, std::string>> probe_url(http::Client client,
                                                                      std::string candidate);

// A GitHub download races its candidates ("All download attempts failed: "
// and the failure that came last when none succeeds); any other address,
// GitHub API addresses included, is requested once as it is.
asio::awaitable<std::expected<ChosenDownload, std::string>> select_download_url(
    http::Client client, std::string url, std::vector<std::string> prefixes);

}  // namespace mbl
