/*
 * Starts the server process of the selected installation. start_mossbell takes the stop-channel
 * lock first and holds it across every step, so a stop, a status query or a second start waits for
 * it. The steps are, in order: free the port, build the launch context from freshly loaded
 * settings, install missing packages under a folder claim, then launch. launch spawns the process
 * with gated output readers, registers its group with ServerControl, fills the stop slot and hands
 * the child to the exit watcher. Blocking file and process work goes through spawn_blocking, and
 * failures come back as message text.
 */
#include "mossbell/server/server_start.h"

#include <fmt/ranges.h>

#include <latch>
#include <memory>

#include "config/settings_store.h"
#include "mossbell/server/dependency_check.h"
#include "mossbell/server/exit_watch.h"
#include "mossbell/server/known_installations.h"
#include "mossbell/server/launch_command.h"
#include "mossbell/server/mirror_undo.h"
#include "mossbell/server/node_version.h"
#include "mossbell/server/port_cleanup.h"
#include "mossbell/server/server_control.h"
#include "mossbell/server/server_output.h"
#include "node/npm_missing.h"
#include "platform/utf8.h"
#include "utils/data_layout.h"
#include "utils/folder_claim.h"
#include "utils/language.h"
#include "utils/log.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

using Answer = std::expected<void, std::string>;

// Each Text pairs a Chinese and an English message, handed to say with the settings language; any
// {} is filled from say's further arguments.
constexpr Text kAlreadyRunning{"进程已经在运行中了", "Process is already running"};
constexpr Text kNoVersion{"未选择铃苑版本，请先在版本页面选择或安装", "No version selected"};
constexpr Text kNoVersionDir{"版本 {} 的目录不存在", "Directory for version {} not found"};
constexpr Text kNoServerScript{"找不到 server.js，铃苑文件可能损坏", "server.js not found"};
constexpr Text kInstalling{"INFO: 检测到以下依赖缺失，正在自动安装（请耐心等待）：{}",
                           "INFO: Missing dependencies detected, auto-installing: {}"};
constexpr Text kInstalled{"INFO: 缺失依赖已安装完成，继续启动铃苑...",
                          "INFO: Missing dependencies installed. Continuing startup..."};
constexpr Text kInstallFailed{"ERROR: 依赖安装失败，启动中止：{}",
                              "ERROR: Dependency installation failed, aborting: {}"};
constexpr Text kSpawnFailed{"启动进程失败: {}", "Failed to start: {}"};
constexpr Text kStarted{"INFO: 启动成功! 进程PID: {}", "INFO: Started successfully! Process PID: {}"};

// Paths become UTF-8 text through the lossy conversion of their native form, for the logs and the
// context's text fields.
std::string text_of(const fs::path& path) { return to_utf8_lossy(path.native()); }

// The error_code overload makes a path whose status cannot be read count as absent instead of
// throwing.
bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The folders and programs of this launch, checked in the order the user
// fixes them: a version chosen, its data folder, its folder, its script.
std::expected<ServerLaunchContext, std::string> launch_context(AppConfig settings, Lang lang) {
  const LocalBellItem& selected = settings.mossbell.version;
  // settings arrives by value so it can be moved into the context once every check has passed.
  if (selected.version.empty()) return std::unexpected(say(kNoVersion, lang));
  ServerLaunchContext context;
  context.data_dir = current_data_layout().data();
  context.version_dir = installation_folder(selected);
  // Data mode "local" keeps the data inside the version folder; any other value uses the global
  // data folder of the current layout.
  context.data_root = settings.data_mode == "local" ? context.version_dir / "data"
                                                    : current_data_layout().global_data();
  std::error_code ec;
  // The comma expression runs create_directories and then tests ec, so only a failed creation
  // returns. This message is Chinese whatever the language.
  if (!present(context.data_root) && (fs::create_directories(context.data_root, ec), ec))
    return std::unexpected("无法创建数据目录：" + ec.message());
  if (!present(context.version_dir))
    return std::unexpected(say(kNoVersionDir, lang, selected.version));
  context.node_program = server_node_program();
  context.server_script = context.version_dir / "server.js";
  if (!present(context.server_script)) return std::unexpected(say(kNoServerScript, lang));
  context.data_root_text = text_of(context.data_root);
  context.config_path_text = text_of(context.data_root / "config.yaml");
  context.launch_settings = std::move(settings);
  return context;
}

asio::awaitable<Answer> install_missing_dependencies(App& app, const fs::path& version_dir,
                                                     Lang lang) {
  // version_dir is copied into the lambda, so the blocking task owns its own path.
  auto find = [version_dir] { return find_missing_dependencies(version_dir); };
  auto missing = co_await spawn_blocking(app.runtime(), std::move(find));
  if (!missing) co_return std::unexpected(missing.error());
  // An empty list ends here, with no log lines and no folder claim.
  if (missing->empty()) co_return Answer{};
  app.emit(events::kProcessLog, Json(say(kInstalling, lang, fmt::join(*missing, ", "))));
  // npm in the version folder: refused while another run works there.
  Answer installed = std::unexpected(say(kFolderBusy, lang, version_dir.string()));
  if (const auto claim = FolderClaim::take(version_dir))
    installed = co_await install_missing_packages(app, version_dir, std::move(*missing));
  if (!installed) {
    // A failure is emitted as a process log line and also returned, so both the log view and the
    // caller see it.
    auto text = say(kInstallFailed, lang, installed.error());
    app.emit(events::kProcessLog, Json(text));
    co_return std::unexpected(std::move(text));
  }
  app.emit(events::kProcessLog, Json(say(kInstalled, lang)));
  co_return Answer{};
}

void log_launch(const ServerLaunchContext& context, const platform::Command& command) {
  LOG_INFO(log::kMossbell, "MossBell dataRoot: {}", context.data_root_text);
  LOG_INFO(log::kMossbell, "MossBell configPath: {}", context.config_path_text);
  LOG_INFO(log::kMossbell, "MossBell global_cfg exists: {}", present(context.data_root / "config.yaml"));
  LOG_INFO(log::kMossbell, "MossBell start command: {} {}", command.program,
           fmt::join(command.args, " "));
}

// The readers start with the process; they hold every line back until
// the start has sent its line with the process id, which comes first.
struct Readers {
  // A latch of one: each reader blocks in wait until launch counts it down once, and every call
  // after that returns at once.
  std::shared_ptr<std::latch> gate = std::make_shared<std::latch>(1);
  std::shared_ptr<StdoutForwarder> out;
  std::shared_ptr<MissingPackageCollector> err;

  platform::LineHandler on_stdout() const {
    // The handlers copy the shared pointers, so the gate and the forwarder stay alive on the
    // reader side, independent of this Readers value.
    return [gate = gate, out = out](std::string line) {
      gate->wait();
      out->forward(line);
    };
  }
  platform::LineHandler on_stderr() const {
    return [gate = gate, err = err](std::string line) {
      gate->wait();
      err->forward(line);
    };
  }
};

// Spawns the server and puts it into ServerControl; the stop-channel lock
// is held by the caller.
asio::awaitable<Answer> launch(App& app, const ServerLaunchContext& context, Lang lang,
                               std::optional<StopSender>& stop_slot) {
  auto build = [&app, &context] { return build_server_command(app, context); };
  auto command = co_await spawn_blocking(app.runtime(), std::move(build));
  if (!command) co_return std::unexpected(command.error());
  // The outer expected is the blocking call's own result; the inner one is the outcome of building
  // the command.
  if (!*command) co_return std::unexpected(command->error());
  log_launch(context, **command);

  Readers readers{.out = std::make_shared<StdoutForwarder>(app, context.launch_settings.launch_mode),
                  .err = std::make_shared<MissingPackageCollector>(app)};
  auto spawned = platform::spawn(**command, readers.on_stdout(), readers.on_stderr());
  // A failed spawn undoes the Git mirror setting before the error is returned.
  if (!spawned) {
    // The server never ran: nothing may stay of what this start wrote.
    auto undo = [&app] { undo_global_git_mirror(app); };
    (void)co_await spawn_blocking(app.runtime(), std::move(undo));
    co_return std::unexpected(say(kSpawnFailed, lang, spawned.error()));
  }
  std::shared_ptr<platform::Child> child = std::move(*spawned);
  // Awaited before the start line and before the gate opens, so the group is handed to
  // ServerControl before any output is forwarded.
  auto keep = app.services().get<ServerControl>().keep(child->group());
  co_await std::move(keep);
  app.emit(events::kProcessLog, Json(say(kStarted, lang, child->pid())));
  // Opening the gate only now means the start line with the process id reaches the frontend before
  // any server line.
  readers.gate->count_down();

  auto [sender, receiver] = make_stop_channel();
  // Filling the locked slot is what marks a server as running for check_mossbell_status and for a
  // later start; the receiver goes to the exit watcher.
  stop_slot = std::move(sender);
  // The watcher runs on its own, holding the child, the stderr collector and the version folder
  // after this coroutine returns.
  app.runtime().spawn(watch_server_exit(
      app, WatchedServer{child, readers.err, context.version_dir}, std::move(receiver)));
  co_return Answer{};
}

}  // namespace

asio::awaitable<Answer> start_mossbell(App& app) {
  // These settings serve only for the language and the port check; the launch context reloads them
  // inside its blocking task.
  const AppConfig first = load_app_config(app);
  const Lang lang = message_language(first.lang);
  // stop_slot keeps the lock until this coroutine returns, across every await below.
  auto stop_slot = co_await app.services().get<ServerControl>().stop_sender().lock();
  if (stop_slot->has_value()) co_return std::unexpected(say(kAlreadyRunning, lang));

  // Captures by reference are valid because this frame waits for the task to finish.
  auto free_port = [&first, lang] { return free_server_port(first, lang); };
  auto freed = co_await spawn_blocking(app.runtime(), std::move(free_port));
  if (!freed) co_return std::unexpected(freed.error());
  if (!*freed) co_return std::unexpected(freed->error());

  auto prepare = [&app, lang] { return launch_context(load_app_config(app), lang); };
  auto context = co_await spawn_blocking(app.runtime(), std::move(prepare));
  if (!context) co_return std::unexpected(context.error());
  if (!*context) co_return std::unexpected(context->error());

  auto installed = co_await install_missing_dependencies(app, (*context)->version_dir, lang);
  if (!installed) co_return installed;
  co_return co_await launch(app, **context, lang, *stop_slot);
}

}  // namespace mbl
