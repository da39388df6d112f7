#include "mossbell/server/server_output.h"

#include <charconv>
#include <vector>

#include "mossbell/server/interceptor_script.h"
#include "utils/log.h"
#include "utils/white_space.h"

namespace mbl {
namespace {

// Used by announced_port when the text after the address's last colon is not a port number.
constexpr std::uint16_t kDefaultPort = 8000;

// The text up to the first white space, double quote or apostrophe.
std::string_view address_at(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && text[end] != '"' && text[end] != '\'' &&
         white_space_at_start(text.substr(end)) == 0)
    ++end;
  return text.substr(0, end);
}

std::string local_form(std::string_view candidate) {
  constexpr std::string_view kWildcard = "http://0.0.0.0";
  std::string out;
  for (auto at = candidate.find(kWildcard); at != std::string_view::npos;
       at = candidate.find(kWildcard)) {
    out.append(candidate.substr(0, at)).append("http://localhost");
    candidate.remove_prefix(at + kWildcard.size());
  }
  return out.append(candidate);
}

std::optional<std::uint16_t> read_u16(std::string_view text) {
  // from_chars does not accept a leading '+', so it is dropped first; for this unsigned type a '-'
  // still fails.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring end at the text's end rejects trailing characters such as "3000/", and
  // result_out_of_range rejects values above 65535 such as 70000.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Runs of white space, as white_space_at_start measures it, are skipped, so every word returned is
// non-empty.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    if (const auto n = white_space_at_start(text)) {
      text.remove_prefix(n);
      continue;
    }
    std::size_t end = 0;
    while (end < text.size() && white_space_at_start(text.substr(end)) == 0) ++end;
    out.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return out;
}

std::optional<std::string> port_phrase_address(std::string_view line) {
  // Only ASCII letters are lowered, so the bytes of multibyte UTF-8 characters stay as they are
  // while the two phrases match in any case.
  std::string lower(line);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.find("listening on port") == std::string::npos &&
      lower.find("server is running") == std::string::npos)
    return std::nullopt;
  // Colons are trimmed only at a word's ends, so ":3000" and "3000:" give 3000 but "port:3000"
  // does not. The first word in range wins: "server is running on 1024 and 3000" gives port 3000.
  for (auto word : words(lower)) {
    while (word.starts_with(':')) word.remove_prefix(1);
    while (word.ends_with(':')) word.remove_suffix(1);
    const auto port = read_u16(word);
    if (port && *port >= 1025 && *port <= 65534) return fmt::format("http://localhost:{}", *port);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_server_output_line(std::string_view line) {
  if (const auto at = line.find("http://"); at != std::string_view::npos) {
    const auto candidate = address_at(line.substr(at));
    for (std::string_view local : {"http://localhost", "http://127.0.0.1", "http://0.0.0.0"})
      if (candidate.starts_with(local)) return local_form(candidate);
  }
  return port_phrase_address(line);
}

std::uint16_t announced_port(std::string_view address) {
  std::string_view rest = address.substr(address.rfind(':') + 1);
  while (rest.ends_with('/')) rest.remove_suffix(1);
  return read_u16(rest).value_or(kDefaultPort);
}

// Any launch mode other than the three named leaves both flags false, so forward then only logs
// and emits lines.
StdoutForwarder::StdoutForwarder(App& app, std::string launch_mode)
    : app_(app),
      launch_mode_(std::move(launch_mode)),
      desktop_(launch_mode_ == "desktop"),
      network_(launch_mode_ == "lan" || launch_mode_ == "public") {}

void StdoutForwarder::forward(const std::string& line) {
  LOG_INFO(log::kMossbell, "QV_STDOUT: {}", line);
  app_.emit(events::kProcessLog, Json("INFO: " + line));
  // Lines that begin with kInterceptorLoadedText are never parsed for an address, whatever they
  // contain.
  if (announced_ || !(desktop_ || network_) || line.starts_with(kInterceptorLoadedText)) return;
  const auto address = parse_server_output_line(line);
  if (!address) return;
  // Set before emitting, so each forwarder emits at most one ready event, even if later lines also
  // announce an address.
  announced_ = true;
  // Desktop mode sends the whole address; the network modes send only the mode and the port taken
  // from it.
  if (desktop_) {
    LOG_INFO(log::kMossbell, "桌面模式检测到铃苑地址: {}", *address);
    app_.emit(events::kBellDesktopReady, Json(*address));
    return;
  }
  const auto port = announced_port(*address);
  LOG_INFO(log::kMossbell, "网络服务模式（{}）检测到铃苑端口: {}", launch_mode_, port);
  app_.emit(events::kBellNetworkReady, Json{{"mode", launch_mode_}, {"port", port}});
}

}  // namespace mbl
