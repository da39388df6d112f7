#pragma once
// The published MossBell releases, asked from the GitHub releases API once
// per call and handed back unchanged.
#include <asio.hpp>

#include <expected>
#include <string>
#include <vector>

#include "types/release.h"

namespace mbl {

// The releases in the service's order; "GitHub API Error: <status>" for a
// status outside 2xx, "error decoding response body" for a body that is not
// a release array, else the HTTP client's own text.
asio::awaitable<std::expected<std::vector<Release>, std::string>> fetch_mossbell_releases();

}  // namespace mbl
