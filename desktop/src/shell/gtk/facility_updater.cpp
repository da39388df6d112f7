// Self-update for the page: the check remembers the update it found, and
// the install downloads, verifies and replaces the executable, then restarts.
#include <mutex>

#include "updater/updater.h"
#include "shell/gtk/facilities.h"
#include "shell/gtk/main_thread.h"

namespace mbl::shell {

namespace {

std::mutex g_mu;
std::optional<updater::Update> g_pending;

asio::awaitable<std::expected<std::optional<updater::Update>, std::string>> find_update(GtkApp& app) {
  auto current = parse_semver(app.context().version);
  if (!current) co_return std::unexpected(current.error());
  auto found = co_await updater::check(app.context().updater, *current);
  if (found) {
    std::lock_guard hold(g_mu);
    g_pending = *found;
  }
  co_return found;
}

asio::awaitable<void> run_check(GtkApp& app, ReplierPtr reply) {
  auto found = co_await find_update(app);
  if (!found) co_return reply->fail(found.error());
  reply->ok(*found ? updater::describe(**found) : Json(nullptr));
}

asio::awaitable<void> run_install(GtkApp& app, ReplierPtr reply) {
  std::optional<updater::Update> update;
  {
    std::lock_guard hold(g_mu);
    update = g_pending;
  }
  if (!update) {
    auto found = co_await find_update(app);
    if (!found) co_return reply->fail(found.error());
    if (!*found) co_return reply->fail("no update available");
    update = **found;
  }
  updater::ProgressFn report = [&app](const updater::Progress& p) {
    app.emit(events::kUpdaterProgress,
             Json{{"downloaded", p.downloaded}, {"total", p.total ? Json(*p.total) : Json(nullptr)}});
  };
  auto installed =
      co_await updater::download_and_install(*update, app.context().updater, std::move(report));
  if (!installed) co_return reply->fail(installed.error());
  reply->ok(nullptr);
  // The new executable is in place: restart into it after the clean-up.
  post_to_main([&app] { app.request_exit(0, ExitKind::restart); });
}

void check(FacilityCall& c) { c.app.runtime().spawn(run_check(c.app, c.reply)); }
void download_and_install(FacilityCall& c) { c.app.runtime().spawn(run_install(c.app, c.reply)); }

constexpr FacilityEntry kUpdater[] = {
    {"plugin:updater|check", check},
    {"plugin:updater|download_and_install", download_and_install},
};

}  // namespace

std::span<const FacilityEntry> updater_facilities() { return kUpdater; }

}  // namespace mbl::shell
