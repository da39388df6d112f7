#include "extensions/git_runs.h"

#include "async/runtime.h"
#include "git/git_children.h"

namespace mbl {

platform::Command git_command(const std::string& program, std::vector<std::string> args,
                              std::optional<std::filesystem::path> cwd) {
  platform::Command command;
  command.program = program;
  command.args = {"-c", "protocol.ext.allow=never", "-c", "protocol.fd.allow=never",
                  "-c", "core.hooksPath=/dev/null", "-c", "core.fsmonitor=false"};
  command.args.insert(command.args.end(), args.begin(), args.end());
  command.cwd = std::move(cwd);
  // Only the child: the launcher's own environment stays as it is.
  command.env.emplace_back("GIT_TERMINAL_PROMPT", "0");
  return command;
}

asio::awaitable<std::expected<GitExit, std::string>> run_git(App& app, platform::Command command,
                                                            GitRunHooks hooks) {
  auto child = platform::spawn(command, std::move(hooks.on_stdout), std::move(hooks.on_stderr));
  if (!child) co_return std::unexpected(child.error());
  const std::uint32_t pid = (*child)->pid();
  auto& children = app.services().get<GitChildren>();
  children.add(pid);
  if (hooks.on_started) hooks.on_started(pid);
  std::shared_ptr<platform::Child> running = std::move(*child);
  auto wait = [running] { return running->wait(); };
  auto code = co_await spawn_blocking(app.runtime(), std::move(wait));
  children.remove(pid);
  co_return std::expected<GitExit, std::string>(std::in_place, std::move(code));
}

}  // namespace mbl
