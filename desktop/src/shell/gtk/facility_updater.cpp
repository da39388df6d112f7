// Self-update for the page: the check remembers the update it found, and
// the install downloads, verifies and replaces the executable, then restarts.
#include <mutex>

#include "shell/gtk/facilities.h"
#include "shell/gtk/main_thread.h"
#include "updater/updater.h"

namespace mbl::shell {

namespace {

// The update the last check found, for the install that follows it.
class PendingUpdate {
 public:
  void remember(const std::optional<updater::Update>& update) {
    std::lock_guard hold(mu_);
    update_ = update;
  }
  std::optional<updater::Update> get() const {
    std::lock_guard hold(mu_);
    return update_;
  }

 private:
  mutable std::mutex mu_;
  std::optional<updater::Update> update_;
};

constexpr auto pending_update = inject::state<PendingUpdate>;

asio::awaitable<std::expected<std::optional<updater::Update>, std::string>> find_update(
    GtkApp& app, PendingUpdate& pending) {
  auto current = parse_semver(app.context().version);
  if (!current) co_return std::unexpected(current.error());
  auto found = co_await updater::check(app.context().updater, *current);
  if (found) pending.remember(*found);
  co_return found;
}

asio::awaitable<CommandResult> check(GtkApp& app, PendingUpdate& pending) {
  auto found = co_await find_update(app, pending);
  if (!found) co_return std::unexpected(found.error());
  co_return *found ? updater::describe(**found) : Json(nullptr);
}

asio::awaitable<CommandResult> download_and_install(GtkApp& app, PendingUpdate& pending) {
  std::optional<updater::Update> update = pending.get();
  if (!update) {
    auto found = co_await find_update(app, pending);
    if (!found) co_return std::unexpected(found.error());
    if (!*found) co_return std::unexpected("no update available");
    update = **found;
  }
  updater::ProgressFn report = [&app](const updater::Progress& p) {
    app.emit(events::kUpdaterProgress,
             Json{{"downloaded", p.downloaded}, {"total", p.total ? Json(*p.total) : Json(nullptr)}});
  };
  auto installed =
      co_await updater::download_and_install(*update, app.context().updater, std::move(report));
  if (!installed) co_return std::unexpected(installed.error());
  // The new executable is in place: restart into it after the clean-up. The
  // answer is queued to the window thread as this task ends; the second hop
  // lets it go out before the exit blocks that thread.
  post_to_main([&app] { post_to_main([&app] { app.request_exit(0, ExitKind::restart); }); });
  co_return Json(nullptr);
}

}  // namespace

void register_updater_facilities(CommandTable& table, GtkApp& app) {
  table.add_async(
      "plugin:updater|check", [&app](PendingUpdate& pending) { return check(app, pending); },
      pending_update);
  table.add_async(
      "plugin:updater|download_and_install",
      [&app](PendingUpdate& pending) { return download_and_install(app, pending); }, pending_update);
}

}  // namespace mbl::shell
