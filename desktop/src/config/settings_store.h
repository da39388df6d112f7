#pragma once
// The launcher settings file, data/config.json: the only road to it.
//
// There is no copy in memory; every user loads the whole record when it
// needs it and writes the whole record back. One process-wide lock is held
// around every load (with its repairs and its one write) and every write,
// and writes replace the file through a temporary file, so no load ever
// sees half a file and falls back to the defaults over the user's settings.
#include <asio.hpp>
#include <expected>
#include <functional>
#include <string>
#include <system_error>

#include "lib/app.h"
#include "types/app_config.h"

namespace mbl {

// Reads the settings afresh. Never fails: on any problem the defaults.
// Repairs an old or invalid entry in the returned record; the first load
// that finds `regionAutoConfigured` false applies the region defaults and
// writes the record back. A file whose content cannot be read as the
// record is first kept beside it as config.json.corrupt-<UTC time>; a file
// that cannot be read at all, or is not UTF-8, is left alone.
AppConfig load_app_config(App& app);

// Writes the whole record in the file form.
std::expected<void, std::string> write_app_config(App& app, const AppConfig& config);

// Loads the record, lets `change` edit it and writes it back, all under
// the one lock, so that no write of another thread lands in between and is
// lost. `change` answers false to leave the file as it is (then nothing is
// written); it must not use the store itself, whose lock it runs under.
// The write's error, as write_app_config's.
std::expected<void, std::string> update_app_config(
    App& app, const std::function<bool(AppConfig&)>& change);

// Commands. The file work runs on the blocking pool. get_app_config answers
// the record as a generic value (its compact text is the reply form);
// save_app_config answers null. A failed blocking task answers its
// join-failure text.
asio::awaitable<std::expected<Json, std::string>> get_app_config(App& app);
asio::awaitable<std::expected<Json, std::string>> save_app_config(App& app, AppConfig config);

// The first-run file: the defaults, written only when no settings file
// exists yet (an existing one is never touched). The file-system error.
std::expected<void, std::error_code> write_default_settings_if_missing();

}  // namespace mbl
