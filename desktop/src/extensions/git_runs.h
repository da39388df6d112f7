#pragma once
// Git children of the extension installs and repairs. Every run disables
// the transports and hooks that let a repository's own configuration or an
// address run commands, never prompts for credentials, and is tracked in
// GitChildren while it lives, so that the exit clean-up ends it.
#include <asio.hpp>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/app.h"
#include "platform/process.h"

namespace mbl {

// The command line `git -c ... <args>`; the caller puts "--" before
// addresses and paths itself.
platform::Command git_command(const std::string& program, std::vector<std::string> args,
                              std::optional<std::filesystem::path> cwd = std::nullopt);

struct GitRunHooks {
  platform::LineHandler on_stdout;
  platform::LineHandler on_stderr;
  // Called with the child's id just after it started.
  std::function<void(std::uint32_t pid)> on_started;
};

// The exit code of a child (none when a signal ended it), or the text of a
// wait that failed.
using GitExit = std::expected<std::optional<int>, std::string>;

// Starts the child and waits for it on the blocking pool. The error is the
// system's text when it cannot be started.
asio::awaitable<std::expected<GitExit, std::string>> run_git(
    App& app, platform::Command command, GitRunHooks hooks = {});

}  // namespace mbl
