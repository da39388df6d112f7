#pragma once
// The command that launches the MossBell server: the Node.js program, its
// arguments, its working folder and the variables added to the launcher's
// own environment, by the launch mode, the data mode, the proxy setting
// and the GitHub accelerator.
#include <expected>
#include <filesystem>
#include <string>

#include "lib/app.h"
#include "platform/process.h"
#include "types/app_config.h"

namespace mbl {

// What one start works out for its launch.
struct ServerLaunchContext {
  AppConfig launch_settings;
  std::filesystem::path data_dir;
  std::filesystem::path version_dir;
  std::filesystem::path data_root;
  std::string data_root_text;
  std::string config_path_text;
  std::string node_program;
  std::filesystem::path server_script;
};

// Blocking (it probes Node.js and Git and may write the interceptor script
// or the global Git mirror, which it records for its undo). The only error
// is the interceptor script's "Failed to create interceptor script: {}".
std::expected<platform::Command, std::string> build_server_command(
    App& app, const ServerLaunchContext& context);

}  // namespace mbl
