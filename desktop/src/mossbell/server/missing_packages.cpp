/*
 * Recognises Node.js module-resolution errors in the server's standard error and collects the npm
 * package names they report. missing_package_in requires one of the marker texts, then takes the
 * quoted names after the phrases and prefers a scoped one. It cuts the name down to its package
 * and drops built-ins and specs npm would not accept. MissingPackageCollector::forward logs and
 * emits every line and keeps each new name once under its mutex. report copies the names and emits
 * them together with the installation folder.
 */
#include "mossbell/server/missing_packages.h"

#include <algorithm>
#include <array>

#include "node/npm_command.h"
#include "node/npm_package_name.h"
#include "utils/log.h"
#include "platform/utf8.h"

namespace mbl {
namespace {

// A quick pre-filter: lines containing none of these are never scanned for names.
constexpr std::array<std::string_view, 3> kMarkers = {"ERR_MODULE_NOT_FOUND", "Cannot find package",
                                                      "Cannot find module"};
// The trailing space is part of each phrase, so the quote must follow it directly.
constexpr std::array<std::string_view, 2> kPhrases = {"Cannot find package ", "Cannot find module "};
constexpr std::string_view kQuotes = "'\"`";

// Compared against the package part only, so "fs/promises" reduces to "fs" and is skipped.
constexpr std::array<std::string_view, 30> kBuiltins = {
    "fs",        "os",        "vm",          "url",          "net",           "tls",
    "dns",       "path",      "util",        "http",         "zlib",          "https",
    "dgram",     "events",    "stream",      "crypto",       "buffer",        "assert",
    "timers",    "module",    "domain",      "cluster",      "process",       "readline",
    "constants", "perf_hooks", "querystring", "child_process", "string_decoder", "worker_threads"};

// Every quoted text that directly follows one of the phrases, in the order
// of the line. The scan is linear, so no line length can make it slow.
std::vector<std::string_view> quoted_names(std::string_view line) {
  std::vector<std::pair<std::size_t, std::string_view>> found;
  for (auto phrase : kPhrases) {
    // Every occurrence is tried; each search restarts one character past the last match.
    for (auto at = line.find(phrase); at != std::string_view::npos; at = line.find(phrase, at + 1)) {
      const auto open = at + phrase.size();
      // A phrase at the very end of the line, or one followed by a non-quote character, yields
      // nothing.
      if (open >= line.size() || kQuotes.find(line[open]) == std::string_view::npos) continue;
      // Any of the three quote characters closes the name, not only the one that opened it. An
      // unclosed quote yields nothing.
      const auto close = line.find_first_of(kQuotes, open + 1);
      if (close != std::string_view::npos) found.emplace_back(at, line.substr(open + 1, close - open - 1));
    }
  }
  // The pairs sort by position, which merges the matches for both phrases into line order.
  std::sort(found.begin(), found.end());
  std::vector<std::string_view> out;
  for (const auto& [at, text] : found) out.push_back(text);
  return out;
}

// A scoped name is looked for first anywhere in the line, then a plain one.
std::optional<std::string_view> reported_name(std::string_view line) {
  const auto names = quoted_names(line);
  // For example, "Cannot find module 'x' ... Cannot find package '@s/y'" gives "@s/y". A lone "@"
  // does not count as scoped.
  for (auto text : names)
    if (text.size() > 1 && text.front() == '@') return text;
  for (auto text : names)
    if (!text.empty() && text.front() != '@' && text.front() != '/') return text;
  return std::nullopt;
}

// "@s/x/lib" -> "@s/x", "x/lib" -> "x": npm installs packages, not files.
std::string_view package_of(std::string_view name) {
  auto slash = name.find('/');
  // A scoped name keeps its first slash. "@s" with no slash stays whole, because substr up to npos
  // takes everything.
  if (name.starts_with('@') && slash != std::string_view::npos) slash = name.find('/', slash + 1);
  return name.substr(0, slash);
}

}  // namespace

std::optional<std::string> missing_package_in(std::string_view line) {
  if (std::none_of(kMarkers.begin(), kMarkers.end(),
                   [&](auto marker) { return line.find(marker) != std::string_view::npos; }))
    return std::nullopt;
  const auto name = reported_name(line);
  if (!name || name->starts_with('.')) return std::nullopt;
  const auto package = package_of(*name);
  // A built-in module, even one reached through a subpath, is never reported.
  if (std::find(kBuiltins.begin(), kBuiltins.end(), package) != kBuiltins.end()) return std::nullopt;
  // A version, a path or an address in that place is not a package name.
  if (package.find('@', 1) != std::string_view::npos || !is_valid_npm_package_spec(package))
    return std::nullopt;
  return std::string(package);
}

void MissingPackageCollector::forward(const std::string& line) {
  // Every line is logged and sent to the frontend as an error, whether or not it names a package.
  LOG_ERROR(log::kMossbell, "QV_STDERR: {}", line);
  app_.emit(events::kProcessLog, Json("ERROR: " + line));
  auto name = missing_package_in(line);
  if (!name) return;
  std::lock_guard hold(mu_);
  // seen_ rejects repeats, while names_ keeps the order in which names were first seen.
  if (!seen_.insert(*name).second) return;
  LOG_WARN(log::kMossbell, "检测到运行时缺失包: {}", *name);
  names_.push_back(std::move(*name));
}

void MissingPackageCollector::report(const std::filesystem::path& version_dir) {
  std::vector<std::string> names;
  {
    std::lock_guard hold(mu_);
    // The names are copied under the lock, so the emit below runs without holding it.
    names = names_;
  }
  // When no name was seen, nothing is emitted and the repair loop does not start.
  if (names.empty()) return;
  LOG_WARN(log::kMossbell, "运行时缺失包汇总，触发修复: {}", quoted_list(names));
  // The folder is converted to UTF-8 lossily, so an unusual path still becomes text.
  app_.emit(events::kBellMissingDep,
            Json{{"packages", names}, {"qv_dir", to_utf8_lossy(version_dir.native())}});
}

}  // namespace mbl
