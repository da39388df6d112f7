#pragma once
// The small commands answered by the shell itself, and the rows of the
// commands that subsystem brings to the command table.
#include <cstdint>
#include <string>

#include "lib/app.h"
#include "lib/command_table.h"
#include "mossbell/versions/version_install_state.h"

namespace mbl {

std::string greet(const std::string& name);

// The package version of the application context ("1.0.8").
std::string get_app_version(App& app);

// Raises the version install's cancel flag; the install notices it itself.
void cancel_install(VersionInstallState& state);

// The logical processors of the machine.
std::uint32_t get_system_cpu_cores();

// Rows: greet, get_app_version, open_directory, cancel_install,
// get_system_cpu_cores, is_elevated, elevate_process, get_system_proxy_info,
// get_app_config, save_app_config.
void register_shell_commands(CommandTable& table);

}  // namespace mbl
