/*
 * Parses filter text into a bare-level default plus target rules, then answers for each line
 * whether its target and level pass. Parsing is all or nothing: any bad entry discards the whole
 * filter. A query scans every rule for the longest target prefix that ends at a `::` boundary, and
 * otherwise uses the default.
 */
#include "utils/log_filter.h"

#include <cstdlib>

namespace mbl::log {
namespace {

constexpr std::string_view kBlank = " \t\r\n";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

// Only `a` is lower-cased, so `b` must already be lower case, as every name in kLevels is.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// The outer optional is "is this a level name at all"; the inner one is the
// threshold, empty for "off".
std::optional<std::optional<Level>> parse_level(std::string_view name) {
  struct Named {
    std::string_view name;
    std::optional<Level> level;
  };
  static constexpr Named kLevels[] = {
      {"off", std::nullopt},      {"error", Level::error}, {"warn", Level::warn},
      {"info", Level::info},      {"debug", Level::debug}, {"trace", Level::debug},
  };
  // Unknown names fall out of the loop as an empty outer optional; "off" gives an engaged outer
  // with an empty threshold.
  for (const auto& named : kLevels)
    if (equals_ignoring_case(name, named.name)) return named.level;
  return std::nullopt;
}

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A target is words joined by "::", as the module paths are.
bool is_target(std::string_view target) {
  // Each pass takes one word and then needs "::" before the next, so "a::b" passes while "", "a::"
  // and "a:::b" fail.
  while (true) {
    std::size_t n = 0;
    while (n < target.size() && is_word_char(target[n])) ++n;
    if (n == 0) return false;
    target.remove_prefix(n);
    if (target.empty()) return true;
    if (!target.starts_with("::")) return false;
    target.remove_prefix(2);
  }
}

// `target` lies at or below `rule` in the module path.
bool is_under(std::string_view target, std::string_view rule) {
  if (!target.starts_with(rule)) return false;
  const auto rest = target.substr(rule.size());
  // The boundary check keeps rule "mossbell_launcher_lib" from matching "mossbell_launcher_libx",
  // while it still matches itself and "mossbell_launcher_lib::git".
  return rest.empty() || rest.starts_with("::");
}

}  // namespace

std::optional<Filter> Filter::parse(std::string_view text) {
  Filter filter;
  bool any = false;
  // With <=, a trailing comma yields one last empty entry: for "info," the second pass starts at
  // 5, the size, and skips it.
  for (std::size_t start = 0; start <= text.size();) {
    const auto comma = text.find(',', start);
    const auto end = comma == std::string_view::npos ? text.size() : comma;
    // Empty entries ("info,") are tolerated; a filter of nothing but them is not.
    if (const auto entry = trim(text.substr(start, end - start)); !entry.empty()) {
      if (!filter.add_entry(entry)) return std::nullopt;
      any = true;
    }
    start = end + 1;
  }
  if (!any) return std::nullopt;
  return filter;
}

bool Filter::add_entry(std::string_view entry) {
  const auto equals = entry.find('=');
  if (equals == std::string_view::npos) {
    const auto level = parse_level(entry);
    if (level) default_ = *level;
    return level.has_value();
  }
  const auto target = trim(entry.substr(0, equals));
  const auto level = parse_level(trim(entry.substr(equals + 1)));
  if (!is_target(target) || !level) return false;
  rules_.push_back({std::string(target), *level});
  return true;
}

Filter Filter::from_environment() {
  if (const char* value = std::getenv(kFilterVariable))
    if (auto filter = parse(value)) return std::move(*filter);
  return *parse(kDefaultFilter);
}

Filter::Threshold Filter::threshold_for(std::string_view target) const {
  const Rule* best = nullptr;
  for (const auto& rule : rules_)
    if (is_under(target, rule.target) && (!best || rule.target.size() >= best->target.size()))
      best = &rule;
  return best ? best->threshold : default_;
}

bool Filter::allows(std::string_view target, Level level) const {
  const auto threshold = threshold_for(target);
  // Levels count up from error (0) to debug (3), so under info (2) warn passes and debug does not;
  // an off threshold passes nothing.
  return threshold && level <= *threshold;
}

}  // namespace mbl::log
