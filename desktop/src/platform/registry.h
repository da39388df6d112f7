#pragma once
// A small registry facade: the launcher reads a few values that Windows
// keeps in its registry (the web engine's version, the C++ runtime, the
// user's proxy). Values keep the registry's type tags and raw bytes, so the
// rules for reading them (types accepted, trailing NULs, byte orders) stay
// in one place whatever answers the reads.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mbl::platform {

enum class RegRoot { local_machine, current_user };

// The registry's own type numbers.
enum class RegType : std::uint32_t {
  none = 0,
  sz = 1,
  expand_sz = 2,
  binary = 3,
  dword = 4,
  dword_big_endian = 5,
  link = 6,
  multi_sz = 7,
  qword = 11,
};

struct RegValue {
  RegType type = RegType::none;
  // As the registry stores it: texts in UTF-16LE with their NUL terminator(s).
  std::vector<std::uint8_t> data;
  bool operator==(const RegValue&) const = default;
};

// Builders for values in their stored form.
RegValue reg_sz(std::string_view utf8, RegType type = RegType::sz);
RegValue reg_multi_sz(const std::vector<std::string>& items);
RegValue reg_dword(std::uint32_t value);
RegValue reg_dword_big_endian(std::uint32_t value);
RegValue reg_qword(std::uint64_t value);
RegValue reg_binary(std::vector<std::uint8_t> bytes);

// A text value (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) as UTF-8: invalid
// UTF-16 replaced by U+FFFD, every trailing NUL removed, and the inner NULs
// of a REG_MULTI_SZ turned into line breaks. nullopt for any other type.
std::optional<std::string> reg_text(const RegValue& value);

// A 32-bit number: REG_DWORD (little-endian) or REG_DWORD_BIG_ENDIAN with
// exactly four bytes. nullopt for any other type or length.
std::optional<std::uint32_t> reg_dword_value(const RegValue& value);

// Key paths and value names compare as in the registry: ASCII case ignored.
bool reg_name_equal(std::string_view a, std::string_view b);

// The values of one opened key. Names compare without regard to ASCII case,
// as in the registry.
class RegistryKey {
 public:
  std::optional<RegValue> value(std::string_view name) const;
  void set(std::string name, RegValue value);

 private:
  std::vector<std::pair<std::string, RegValue>> values_;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // The key at `path` (backslash-separated, ASCII case ignored), or nullopt
  // when it cannot be opened.
  virtual std::optional<RegistryKey> open(RegRoot root, std::string_view path) const = 0;
};

// Key paths the launcher reads.
inline constexpr std::string_view kWebView2ClientKeyWow64 =
    "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\"
    "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr std::string_view kWebView2ClientKey =
    "SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr std::string_view kVcRuntimesKey =
    "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes";
inline constexpr std::string_view kVcRuntimesKeyWow64 =
    "SOFTWARE\\WOW6432Node\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes";
inline constexpr std::string_view kInternetSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Where the answers of this system's registry come from.
struct SystemRegistrySources {
  // The version of the web engine the launcher runs with ("" when unknown).
  std::string engine_version;
  // The launcher's environment.
  std::function<std::optional<std::string>(std::string_view name)> getenv;
  // The output of `gsettings list-recursively org.gnome.system.proxy`, or
  // nullopt when the desktop's settings cannot be read.
  std::function<std::optional<std::string>()> desktop_proxy_settings;
};

// The real sources of this machine.
SystemRegistrySources default_system_registry_sources();

// A registry that answers only the keys above, from this system:
// - both web-engine client keys under local_machine: "pv", the engine version;
// - both "...\Runtimes\x64" keys under local_machine: "Installed" = 1 (the
//   C++ runtime is there, since the launcher runs);
// - the Internet Settings key of current_user: "ProxyServer",
//   "ProxyEnable" and "ProxyOverride" (when the desktop names hosts that
//   bypass the proxy) from the desktop's proxy settings when they can be read,
//   else from the proxy environment variables (see proxy_settings.h).
std::unique_ptr<Registry> make_system_registry(SystemRegistrySources sources);

// The system registry with the real sources.
const Registry& system_registry();

}  // namespace mbl::platform
