#include "extensions/git_install_log.h"

#include <fmt/format.h>

#include <ctime>

#include "platform/clock.h"

namespace mbl {

namespace {

// The user-information part of the address that starts at `scheme_end`
// ("://" found there): its start and length, or length 0.
std::pair<std::size_t, std::size_t> userinfo_at(std::string_view text, std::size_t scheme_end) {
  const std::size_t start = scheme_end + 3;
  const std::size_t stop = text.find_first_of("/?# \t\r\n'\"", start);
  const std::string_view authority = text.substr(start, stop == std::string_view::npos ? stop : stop - start);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return {start, 0};
  return {start, at};
}

// The text with the user information of every address, "@" included,
// replaced by `shown`.
std::string with_userinfo_as(std::string_view text, std::string_view shown) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t scheme = text.find("://"); scheme != std::string_view::npos;
       scheme = text.find("://", scheme + 3)) {
    const auto [start, length] = userinfo_at(text, scheme);
    if (length == 0 || start < from) continue;
    out.append(text.substr(from, start - from)).append(shown);
    from = start + length + 1;
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace

std::string time_of_day() {
  const std::time_t now = std::chrono::system_clock::to_time_t(platform::wall_now());
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

void emit_git_log(App& app, std::string_view marker, std::string_view text) {
  app.emit(events::kGitInstallLog, Json(fmt::format("[{}] {} {}", time_of_day(), marker, text)));
}

void emit_git_output(App& app, std::string_view line) {
  app.emit(events::kGitInstallLog, Json(fmt::format("[{}] {}", time_of_day(), redact_credentials(line))));
}

std::string redact_credentials(std::string_view text) { return with_userinfo_as(text, "***@"); }

std::string without_credentials(std::string_view text) { return with_userinfo_as(text, ""); }

bool has_credentials(std::string_view address) {
  for (std::size_t scheme = address.find("://"); scheme != std::string_view::npos;
       scheme = address.find("://", scheme + 3)) {
    if (userinfo_at(address, scheme).second > 0) return true;
  }
  return false;
}

}  // namespace mbl
