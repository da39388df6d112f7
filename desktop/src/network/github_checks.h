#pragma once
// The checks of the GitHub access test: what each one reaches, how it is
// named, and the record of its outcome.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lib/app.h"
#include "types/json.h"

namespace mbl {

enum class GithubCheck { raw, repo, homepage, api, speed };

struct GithubTestResult {
  std::string key;
  std::string name;
  std::string url;
  bool success = false;
  std::optional<std::uint64_t> latency;
  std::optional<std::string> error;
  std::optional<std::string> warning;
  bool operator==(const GithubTestResult&) const = default;
};

// "raw", "repo", "homepage", "api", "speed".
std::string_view check_key(GithubCheck check);
// "文件访问", "仓库访问", "首页访问", "API 访问", "下载速度".
std::string_view check_name(GithubCheck check);
// The check's address on GitHub's hosts.
std::string check_target(GithubCheck check);

// A failed result of the check at `url`, every other field empty.
GithubTestResult failed_result(GithubCheck check, std::string url);
GithubTestResult passed_result(GithubCheck check, std::string url, std::uint64_t latency,
                               std::optional<std::string> warning = std::nullopt);

// The prefix without its trailing "/"s, refused unless it is an http or
// https address, since it is put before every address the test requests
// and handed to Git.
std::expected<std::string, std::string> accelerator_base(std::string_view prefix);

// base + "/" + the full target address.
std::string accelerated_address(const std::string& base, GithubCheck check);

// Whether the Git of the settings can be run: the system's when it is the
// bare name, else the file must exist. Blocks for a short "git --version".
bool git_program_available(App& app);

Json to_json(const GithubTestResult& result);

}  // namespace mbl
