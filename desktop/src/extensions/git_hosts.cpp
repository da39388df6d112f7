#include "extensions/git_hosts.h"

#include <algorithm>
#include <array>

#include "extensions/git_install_log.h"
#include "types/manifest.h"
#include "utils/endpoints.h"

namespace mbl {

namespace {

// Compared host names only; the launcher never contacts these itself.
constexpr std::string_view kGiteeHost = "gitee.com";
constexpr std::string_view kGitcodeHost = "gitcode.com";
constexpr std::string_view kGitlabHost = "gitlab.com";

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool names_host(const std::string& lowered, bool with_gitcode) {
  const std::array<std::string_view, 3> hosts{endpoint(endpoints::kGithubHost), kGiteeHost, kGitlabHost};
  const bool known = std::any_of(hosts.begin(), hosts.end(), [&](std::string_view host) {
    return lowered.find(host) != std::string::npos;
  });
  return known || (with_gitcode && lowered.find(kGitcodeHost) != std::string::npos) ||
         lowered.ends_with(".git");
}

}  // namespace

bool is_git_link(std::string_view home_page) { return names_host(lower(home_page), true); }

bool is_official_extension(const ExtensionManifest& manifest) {
  if (manifest.auto_update == true) return false;
  if (!manifest.home_page) return true;
  return !names_host(lower(*manifest.home_page), false);
}

std::optional<std::string> accelerated_address(const GithubProxyConfig& proxy,
                                               std::string_view address) {
  if (!proxy.enable || proxy.url.empty()) return std::nullopt;
  if (address.find(endpoint(endpoints::kGithubHost)) == std::string_view::npos) return std::nullopt;
  if (has_credentials(address)) return std::nullopt;
  std::string_view prefix = proxy.url;
  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  while (address.starts_with('/')) address.remove_prefix(1);
  return std::string(prefix) + "/" + std::string(address);
}

}  // namespace mbl
