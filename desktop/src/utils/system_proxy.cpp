#include "utils/system_proxy.h"

#include <vector>

namespace mbl {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim_start(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trim_start(s);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Lines split at "\n", a "\r" before it dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// What follows `type` on the first line that begins with `name` after its
// leading blanks, trimmed.
std::optional<std::string> reg_query_field(std::string_view output, std::string_view name,
                                           std::string_view type) {
  for (auto line : lines_of(output)) {
    line = trim_start(line);
    if (!line.starts_with(name)) continue;
    const auto at = line.find(type);
    if (at == std::string_view::npos) return std::nullopt;
    return std::string(trim(line.substr(at + type.size())));
  }
  return std::nullopt;
}

}  // namespace

ProxyTexts parse_powershell_proxy_output(std::string_view output) {
  ProxyTexts texts;
  for (auto line : lines_of(output)) {
    if (line.starts_with("ProxyServer="))
      texts.server = line.substr(std::string_view("ProxyServer=").size());
    else if (line.starts_with("ProxyEnable="))
      texts.enable = line.substr(std::string_view("ProxyEnable=").size());
  }
  return texts;
}

std::string parse_reg_query_server(std::string_view output) {
  return reg_query_field(output, "ProxyServer", "REG_SZ").value_or("");
}

std::string parse_reg_query_enable(std::string_view output) {
  return reg_query_field(output, "ProxyEnable", "REG_DWORD").value_or("0");
}

std::optional<SystemProxy> system_proxy_from_texts(std::string_view server,
                                                   std::string_view enable) {
  server = trim(server);
  if (server.empty()) return std::nullopt;
  std::string flag(trim(enable));
  for (auto& c : flag)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const bool on = flag == "1" || flag == "0x1" || flag == "0x00000001";
  return SystemProxy{std::string(server), on};
}

std::optional<SystemProxy> read_system_proxy(const platform::Registry& registry,
                                             const platform::EnvLookup& getenv) {
  // The registry's text is taken as stored, not trimmed; a ProxyEnable of
  // any non-zero number counts as on.
  if (const auto key = registry.open(platform::RegRoot::current_user,
                                     platform::kInternetSettingsKey)) {
    const auto server_value = key->value("ProxyServer");
    const auto server = server_value ? platform::reg_text(*server_value) : std::nullopt;
    if (server && !server->empty()) {
      const auto enable_value = key->value("ProxyEnable");
      const auto enable = enable_value ? platform::reg_dword_value(*enable_value) : std::nullopt;
      return SystemProxy{*server, enable.value_or(0) != 0};
    }
  }
  // The tools that read the same key again exist only on Windows; here the
  // fallback is the proxy the environment hands to every program, which
  // counts as switched on.
  return system_proxy_from_texts(platform::proxy_server_from_environment(getenv), "1");
}

std::optional<SystemProxy> read_system_proxy() {
  return read_system_proxy(platform::system_registry(), platform::process_environment);
}

}  // namespace mbl
