#pragma once
// The records held inside the launcher settings: the main window's
// geometry, the GitHub accelerator, the selected and the known MossBell
// installations, and the outbound proxy. Every field is defaulted: a key
// left out takes the value given here.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "types/record.h"

namespace mbl {

struct WindowPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::optional<std::int32_t> width;
  std::optional<std::int32_t> height;
  bool operator==(const WindowPosition&) const = default;
};

struct GithubProxyConfig {
  bool enable = false;
  std::string url;  // the built-in accelerator prefix by default
  bool operator==(const GithubProxyConfig&) const = default;
};

// One known MossBell installation. An empty `path` means the version's
// default folder (data/mossbell/<version>); an empty `version` means none.
struct LocalBellItem {
  std::string path;
  std::string version;
  bool has_node_modules = false;
  bool operator==(const LocalBellItem&) const = default;
};

struct MossBellConfig {
  LocalBellItem version;
  bool operator==(const MossBellConfig&) const = default;
};

enum class ProxyMode { none, system, custom };
inline constexpr std::array<std::string_view, 3> kProxyModeWords = {"none", "system", "custom"};

struct NetworkProxyConfig {
  ProxyMode mode = ProxyMode::none;
  std::string host = "127.0.0.1";
  std::uint16_t port = 7890;
  bool operator==(const NetworkProxyConfig&) const = default;
};

GithubProxyConfig default_github_proxy_config();

MBL_DECLARE_RECORD(WindowPosition);
MBL_DECLARE_RECORD(GithubProxyConfig);
MBL_DECLARE_RECORD(LocalBellItem);
MBL_DECLARE_RECORD(MossBellConfig);
MBL_DECLARE_RECORD(NetworkProxyConfig);

template <>
std::expected<LocalBellItem, std::string> read_value<LocalBellItem>(const Json& value);

}  // namespace mbl
