/*
 * Runs short helper programs and queries paths for the Node.js, npm and Git detection; each
 * function stands alone and shares no state. The filesystem queries use the error-code overloads,
 * so a failed query reports false instead of throwing.
 */
#include "installer/tool_probe.h"

#include "platform/process.h"
#include "platform/utf8.h"
#include "utils/white_space.h"

namespace mbl {
namespace fs = std::filesystem;

std::optional<std::string> version_output(const std::string& program,
                                          const std::vector<std::string>& args) {
  platform::Command command;
  command.program = program;
  command.args = args;
  // Standard error is discarded, so only standard output is captured.
  command.stderr_mode = platform::Stdio::null;
  auto output = platform::run_and_capture(command);
  // A program that could not be run and one that exited unsuccessfully both give nothing.
  if (!output || !output->success()) return std::nullopt;
  return std::string(trim_white_space(output->stdout_text));
}

std::string program_location(std::string_view name) {
  auto found = platform::find_in_path(name);
  return found ? path_text(*found) : "system";
}

std::string path_text(const fs::path& path) { return to_utf8_lossy(path.native()); }

bool exists_following_links(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool is_same_program(const std::string& location, const fs::path& own) {
  std::error_code ec;
  // A location that cannot be compared sets ec and counts as a different program; this includes
  // the word "system" that program_location returns.
  return fs::equivalent(fs::path(location), own, ec) && !ec;
}

}  // namespace mbl
