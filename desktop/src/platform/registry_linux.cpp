/*
 * Answers the launcher's registry reads on Linux by building the few keys it asks for from the
 * sources given at construction. open matches root and path without regard to ASCII case and
 * builds a fresh RegistryKey on every call. Each opening of the Internet Settings key therefore
 * runs the desktop source or reads the environment again, and nothing is cached. system_registry
 * makes one instance with the default sources on first use and keeps it for the rest of the run.
 */
#include "platform/process.h"
#include "platform/proxy_settings.h"
#include "platform/registry.h"

#ifndef MOSSBELL_WEBKIT_VERSION
// With no version given at build time, engine_client_key sees an empty string and both client keys
// fail to open.
#define MOSSBELL_WEBKIT_VERSION ""
#endif

namespace mbl::platform {
namespace {

// Example: kVcRuntimesKey with "x64" gives "...\VC\Runtimes\x64".
std::string joined(std::string_view base, std::string_view leaf) {
  return std::string(base) + "\\" + std::string(leaf);
}

class SystemRegistry : public Registry {
 public:
  explicit SystemRegistry(SystemRegistrySources sources) : sources_(std::move(sources)) {}

  std::optional<RegistryKey> open(RegRoot root, std::string_view path) const override {
    if (root == RegRoot::local_machine) {
      if (reg_name_equal(path, kWebView2ClientKey) || reg_name_equal(path, kWebView2ClientKeyWow64))
        return engine_client_key();
      // Only the x64 subkey answers. Any other architecture's path falls through to nullopt.
      if (reg_name_equal(path, joined(kVcRuntimesKey, "x64")) ||
          reg_name_equal(path, joined(kVcRuntimesKeyWow64, "x64")))
        return runtime_key();
    }
    if (root == RegRoot::current_user && reg_name_equal(path, kInternetSettingsKey))
      return internet_settings_key();
    return std::nullopt;
  }

 private:
  std::optional<RegistryKey> engine_client_key() const {
    // An empty version makes both client keys read as absent rather than as a key without "pv".
    if (sources_.engine_version.empty()) return std::nullopt;
    RegistryKey key;
    key.set("pv", reg_sz(sources_.engine_version));
    return key;
  }

  static RegistryKey runtime_key() {
    RegistryKey key;
    key.set("Installed", reg_dword(1));
    return key;
  }

  // The key itself always opens, as it does on a Windows account; its
  // values are there when a source names a proxy.
  RegistryKey internet_settings_key() const {
    RegistryKey key;
    std::optional<ProxySettings> settings;
    // The desktop wins when it can be read. A missing source, a failed read, or a listing with no
    // mode leaves settings empty, and the environment is tried next.
    if (sources_.desktop_proxy_settings) {
      if (auto listing = sources_.desktop_proxy_settings())
        settings = proxy_from_desktop_listing(*listing);
    }
    if (!settings && sources_.getenv) {
      auto server = proxy_server_from_environment(sources_.getenv);
      // A server taken from the environment always counts as enabled, with no bypass list.
      if (!server.empty()) settings = ProxySettings{std::move(server), true, {}};
    }
    if (settings) {
      key.set("ProxyServer", reg_sz(settings->server));
      key.set("ProxyEnable", reg_dword(settings->enabled ? 1 : 0));
      // ProxyServer is written even when empty, since a desktop listing with no hosts gives "".
      // ProxyOverride is written only for a non-empty list.
      if (!settings->bypass.empty()) key.set("ProxyOverride", reg_sz(settings->bypass));
    }
    return key;
  }

  SystemRegistrySources sources_;
};

// Any failure here, whether gsettings is not on PATH, the run fails, or it exits unsuccessfully,
// gives nullopt. The proxy then comes from the environment variables instead.
std::optional<std::string> read_desktop_proxy_listing() {
  if (!find_in_path("gsettings")) return std::nullopt;
  Command command;
  command.program = "gsettings";
  command.args = {"list-recursively", "org.gnome.system.proxy"};
  auto out = run_and_capture(command);
  if (!out || !out->success()) return std::nullopt;
  return out->stdout_text;
}

}  // namespace

SystemRegistrySources default_system_registry_sources() {
  return SystemRegistrySources{
      .engine_version = MOSSBELL_WEBKIT_VERSION,
      .getenv = process_environment,
      .desktop_proxy_settings = read_desktop_proxy_listing,
  };
}

std::unique_ptr<Registry> make_system_registry(SystemRegistrySources sources) {
  return std::make_unique<SystemRegistry>(std::move(sources));
}

const Registry& system_registry() {
  // A function-local static, built once even with concurrent first calls, and kept until exit.
  static const auto registry = make_system_registry(default_system_registry_sources());
  return *registry;
}

}  // namespace mbl::platform
