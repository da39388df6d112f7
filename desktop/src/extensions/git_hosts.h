#pragma once
// The Git hosts whose addresses the extensions manager recognises, and the
// GitHub accelerator prefix of the settings.
#include <optional>
#include <string>
#include <string_view>

#include "types/settings_records.h"

namespace mbl {

// Lower-cased text contains the host of GitHub, Gitee, GitCode or GitLab,
// or ends with ".git".
bool is_git_link(std::string_view home_page);

// Whether a manifest marks one of MossBell's own extensions: no automatic
// updates asked for, and no home page on GitHub, Gitee or GitLab nor one
// ending in ".git".
bool is_official_extension(const struct ExtensionManifest& manifest);

// The address through the accelerator prefix when it is switched on and
// the address (as written, case-sensitive) names GitHub. Addresses that
// carry credentials are never handed to a third party.
std::optional<std::string> accelerated_address(const GithubProxyConfig& proxy,
                                               std::string_view address);

}  // namespace mbl
