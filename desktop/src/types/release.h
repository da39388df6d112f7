#pragma once
// What two outside services answer: the GitHub release list and the
// accelerator-list service. Read straight from the reply body; the keys are
// the services' own spellings.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "types/record.h"

namespace mbl {

struct ReleaseAsset {
  std::string name;
  std::string browser_download_url;
  bool operator==(const ReleaseAsset&) const = default;
};

struct Release {
  std::string tag_name;
  std::string name;
  std::string body;
  std::string created_at;
  std::string published_at;
  std::string zipball_url;
  std::vector<ReleaseAsset> assets;
  bool operator==(const Release&) const = default;
};

// One accelerator prefix with the service's test figures.
struct ProxyItem {
  std::string url;
  std::string server;
  std::string ip;
  std::string location;
  std::uint32_t latency = 0;
  double speed = 0;
  std::string tag;
  bool operator==(const ProxyItem&) const = default;
};

struct ProxyResponse {
  std::uint32_t code = 0;  // 200 means success
  std::string msg;
  std::vector<ProxyItem> data;
  bool operator==(const ProxyResponse&) const = default;
};

MBL_DECLARE_RECORD(ReleaseAsset);
MBL_DECLARE_RECORD(Release);
MBL_DECLARE_RECORD(ProxyItem);
MBL_DECLARE_RECORD(ProxyResponse);

// The reply body must be an array of releases; errors carry a position.
std::expected<std::vector<Release>, std::string> read_release_list(std::string_view body);
std::expected<ProxyResponse, std::string> read_proxy_response(std::string_view body);

std::string write_release_list(const std::vector<Release>& releases);
std::string write_proxy_items(const std::vector<ProxyItem>& items);

// Fastest first; stable, so items of equal latency keep the service's order.
void sort_proxies_by_latency(std::vector<ProxyItem>& items);

}  // namespace mbl
