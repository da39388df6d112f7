/*
 * Answers whether the process runs as root, and judges the Windows case from the results of two
 * probe programs. It also builds the pkexec relaunch from the process's own arguments, read from
 * /proc, and from the session variables that pkexec would otherwise drop.
 */
#include "elevation/elevation.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace mbl {
namespace {

constexpr std::string_view kHighIntegrityLevel = "S-1-16-12288";

platform::Command probe(std::string program, std::string arg) {
  platform::Command command;
  command.program = std::move(program);
  command.args = {std::move(arg)};
  return command;
}

}  // namespace

bool is_elevated() { return geteuid() == 0; }

bool elevated_by_windows_probes(const ProgramRunner& run) {
  if (auto net = run(probe("net", "session"))) return net->exit_code == 0;
  auto whoami = run(probe("whoami", "/groups"));
  if (!whoami) return false;
  return whoami->stdout_text.find(kHighIntegrityLevel) != std::string::npos;
}

std::vector<std::string> graphical_environment() {
  std::vector<std::string> out;
  for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "LANG",
                           "LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
    // A variable set to an empty value is still passed on, as "NAME=".
    if (const char* value = std::getenv(name)) out.push_back(std::string(name) + "=" + value);
  }
  return out;
}

platform::Command elevation_command(const std::filesystem::path& exe,
                                    const std::vector<std::string>& args,
                                    const std::vector<std::string>& environment) {
  platform::Command command;
  command.program = "pkexec";
  command.args.push_back("env");
  command.args.insert(command.args.end(), environment.begin(), environment.end());
  command.args.push_back(exe.string());
  command.args.insert(command.args.end(), args.begin(), args.end());
  command.stdout_mode = platform::Stdio::null;
  command.stderr_mode = platform::Stdio::null;
  return command;
}

std::vector<std::string> current_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  // When the file cannot be read this stays empty, and the result is then no arguments.
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < raw.size()) {
    const std::size_t end = raw.find('\0', start);
    const std::size_t stop = end == std::string::npos ? raw.size() : end;
    args.emplace_back(raw.substr(start, stop - start));
    // Arguments end in NUL. After the last NUL, start equals the size and the loop ends, so no
    // empty trailing argument appears. An empty argument between two NULs is kept: "a\0\0b\0"
    // gives "a", "", "b".
    start = stop + 1;
  }
  if (!args.empty()) args.erase(args.begin());  // the program name
  return args;
}

}  // namespace mbl
