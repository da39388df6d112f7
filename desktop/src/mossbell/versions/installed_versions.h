#pragma once
// What is installed and what is selected: the versions listings, the
// selected installation with its package version, and two checks.
#include <asio.hpp>

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "lib/app.h"
#include "types/results.h"
#include "types/settings_records.h"

namespace mbl {

asio::awaitable<std::expected<std::vector<std::string>, std::string>> get_installed_mossbell_versions(
    App& app);
asio::awaitable<std::expected<std::vector<InstalledVersionInfo>, std::string>>
get_installed_versions_info(App& app);
// "未设置" without a selection, "未安装" when its folder is missing.
asio::awaitable<std::expected<LocalBellItem, std::string>> get_bell_version(App& app);
asio::awaitable<bool> check_mossbell_empty(App& app);
asio::awaitable<bool> check_local_bell_dependencies(std::string path);

// A duration in the largest unit that fits: "2.5031ms", "1.2s", "830ns".
std::string elapsed_text(std::chrono::nanoseconds elapsed);

}  // namespace mbl
