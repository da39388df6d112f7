#pragma once
// The Node.js the server runs with, and the version probe that decides how
// the server reaches GitHub through the accelerator.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mbl {

struct ProgramVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  bool operator==(const ProgramVersion&) const = default;
};

// Reads a "-v" answer: white space trimmed, leading "v"s dropped, at most
// three "."-separated numbers, each cut at its first "-", reading stopping
// at the first piece that is no number; missing parts are 0. Nothing when
// not even the first piece is a number.
std::optional<ProgramVersion> parse_program_version(std::string_view output);

// Runs `program` with "-v" and reads its version; nothing when it cannot be
// started or exits with a code other than 0.
std::optional<ProgramVersion> probe_executable_version(const std::string& program);

// Whether that Node.js can load the accelerator's import hook: 18.19 or
// newer (the patch number is not looked at). An unknown version cannot.
bool supports_node_import(const std::optional<ProgramVersion>& version);

// The launcher's own data/node/bin/node when that file exists, else "node"
// from the search path.
std::string server_node_program();

}  // namespace mbl
