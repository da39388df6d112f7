/*
 * Parses and probes program versions and picks the Node.js executable for the server.
 * probe_executable_version runs a program with -v and passes its standard output to
 * parse_program_version. supports_node_import then compares the result with 18.19.
 * server_node_program prefers the launcher's own node under the data folder.
 */
#include "mossbell/server/node_version.h"

#include <charconv>
#include <filesystem>

#include "platform/process.h"
#include "utils/data_layout.h"

namespace mbl {
namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// A whole unsigned 32-bit decimal number, an optional leading "+" allowed.
std::optional<std::uint32_t> read_number(std::string_view piece) {
  // from_chars does not accept '+', so it is stripped here first; a "+" on its own then fails as
  // empty.
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // Trailing characters, or a value beyond the 32-bit range, make the piece count as no number.
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ProgramVersion> parse_program_version(std::string_view output) {
  std::string_view rest = trim(output);
  while (rest.starts_with('v')) rest.remove_prefix(1);
  std::uint32_t parts[3] = {0, 0, 0};
  int read = 0;
  while (read < 3) {
    const auto dot = rest.find('.');
    std::string_view piece = rest.substr(0, dot);
    // For example, "v20.11.1\n" gives 20, 11, 1; "18.19.0-nightly" cuts the last piece to "0";
    // "21" gives 21.0.0; "abc" gives nothing.
    piece = piece.substr(0, piece.find('-'));
    const auto number = read_number(piece);
    if (!number) break;
    parts[read++] = *number;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (read == 0) return std::nullopt;
  return ProgramVersion{parts[0], parts[1], parts[2]};
}

std::optional<ProgramVersion> probe_executable_version(const std::string& program) {
  platform::Command command;
  command.program = program;
  command.args = {"-v"};
  auto output = platform::run_and_capture(command);
  // A non-zero exit is treated the same as a failed start.
  if (!output || !output->success()) return std::nullopt;
  return parse_program_version(output->stdout_text);
}

bool supports_node_import(const std::optional<ProgramVersion>& version) {
  if (!version) return false;
  // For example, 18.19.x and 19.0 pass, while 18.18.2 does not.
  return version->major > 18 || (version->major == 18 && version->minor >= 19);
}

std::string server_node_program() {
  const auto own = current_data_layout().data() / "node" / "bin" / "node";
  std::error_code ec;
  // A failed existence check also falls back to "node" from the search path.
  if (std::filesystem::exists(own, ec)) return own.string();
  return "node";
}

}  // namespace mbl
