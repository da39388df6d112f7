/*
 * Describes each GitHub check by its key, display name and target address, and builds the result
 * records the test returns along with their JSON. It also checks an accelerator prefix before that
 * prefix is joined to targets, and decides whether the configured Git can run. failed_result is
 * the base every record starts from; passed_result only fills in success, latency and warning on
 * top of it.
 */
#include "network/github_checks.h"

#include <filesystem>

#include "git/resolve_git.h"
#include "utils/endpoints.h"
#include "utils/http/url.h"

namespace mbl {
namespace {

// An empty optional becomes JSON null rather than a missing key, so every record carries the same
// seven keys.
Json optional_json(const auto& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

std::string_view check_key(GithubCheck check) {
  switch (check) {
    case GithubCheck::raw: return "raw";
    case GithubCheck::repo: return "repo";
    case GithubCheck::homepage: return "homepage";
    case GithubCheck::api: return "api";
    case GithubCheck::speed: return "speed";
  }
  // Reached only for a value outside the enum, since each listed case returns.
  return "";
}

std::string_view check_name(GithubCheck check) {
  switch (check) {
    case GithubCheck::raw: return "文件访问";
    case GithubCheck::repo: return "仓库访问";
    case GithubCheck::homepage: return "首页访问";
    case GithubCheck::api: return "API 访问";
    case GithubCheck::speed: return "下载速度";
  }
  return "";
}

std::string check_target(GithubCheck check) {
  switch (check) {
    case GithubCheck::raw:
      return endpoint(endpoints::kGithubRaw) + "/MossBell/MossBell/release/start.sh";
    case GithubCheck::repo: return endpoint(endpoints::kGithubWeb) + "/MossBell/MossBell";
    case GithubCheck::homepage: return endpoint(endpoints::kGithubHome);
    case GithubCheck::api: return endpoint(endpoints::kMossbellReleases);
    case GithubCheck::speed:
      return endpoint(endpoints::kGithubWeb) +
             "/qx27hq/mossBell-launcher/releases/download/v0.1.5/MossBell.Launcher.GUI_x64.app.tar.gz";
  }
  return "";
}

GithubTestResult failed_result(GithubCheck check, std::string url) {
  return GithubTestResult{std::string(check_key(check)), std::string(check_name(check)),
                          std::move(url), false, std::nullopt, std::nullopt, std::nullopt};
}

GithubTestResult passed_result(GithubCheck check, std::string url, std::uint64_t latency,
                               std::optional<std::string> warning) {
  // Building on failed_result sets key, name and url the same way in both cases; error stays empty
  // on a pass.
  auto result = failed_result(check, std::move(url));
  result.success = true;
  result.latency = latency;
  result.warning = std::move(warning);
  return result;
}

std::expected<std::string, std::string> accelerator_base(std::string_view prefix) {
  std::string base(prefix);
  while (base.ends_with('/')) base.pop_back();
  const auto parts = http::parse_http_url(base);
  // Refused for anything parse_http_url rejects, for a query or fragment, and for any blank or
  // line break; the message quotes the prefix as given, slashes included.
  if (!parts || parts->has_query || parts->has_fragment ||
      base.find_first_of(" \t\r\n") != std::string::npos)
    return std::unexpected("Invalid accelerator prefix: " + std::string(prefix));
  return base;
}

std::string accelerated_address(const std::string& base, GithubCheck check) {
  return base + "/" + check_target(check);
}

bool git_program_available(App& app) {
  const auto git = resolve_git_executable(app);
  // The bare name means Git is looked up on the system, where a file-existence test would not
  // apply.
  if (git == "git") return system_git_available();
  std::error_code ec;
  // The error_code overload turns a filesystem error into false instead of an exception.
  return std::filesystem::exists(git, ec);
}

Json to_json(const GithubTestResult& result) {
  return Json{{"key", result.key},
              {"name", result.name},
              {"url", result.url},
              {"success", result.success},
              {"latency", optional_json(result.latency)},
              {"error", optional_json(result.error)},
              {"warning", optional_json(result.warning)}};
}

}  // namespace mbl
