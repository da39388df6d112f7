#pragma once
// Whether the launcher runs with administrator rights, and its relaunch
// with them.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lib/app.h"
#include "platform/process.h"

namespace mbl {

// On this system: the effective user is root. Never fails.
bool is_elevated();

// Starts the launcher again through the system's elevation prompt with the
// same arguments, runs the exit clean-up (so no server or Git child is left
// behind) and ends this process with exit code 0; the user's answer to the
// prompt is not awaited. Comes back only with the error text when the
// relaunch cannot be started.
std::expected<void, std::string> elevate_process(App& app);

// What a graphical program needs of this session and pkexec would clear:
// the display, its authority, the runtime folder and the language
// variables, those of them that are set, as NAME=value.
std::vector<std::string> graphical_environment();

// The relaunch: pkexec running `env` with `environment`, then the executable
// and the arguments, each passed on unchanged as its own argument (no
// command text is built, no shell runs).
platform::Command elevation_command(const std::filesystem::path& exe,
                                    const std::vector<std::string>& args,
                                    const std::vector<std::string>& environment);

// The process's own arguments after the program name.
std::vector<std::string> current_arguments();

// The Windows decision, kept as logic over a program runner: "net session"
// decides when it can be started (exit code 0 means elevated); only when it
// cannot, the group list of "whoami /groups" must name the high integrity
// level. Neither program started: not elevated.
using ProgramRunner =
    std::function<std::expected<platform::Output, std::string>(const platform::Command&)>;
bool elevated_by_windows_probes(const ProgramRunner& run);

}  // namespace mbl
