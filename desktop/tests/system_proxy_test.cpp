/*
 * Tests the system proxy readers: the registry values under the user's Internet Settings key with
 * the environment as fallback, and the live reader driven by fake gsettings scripts on PATH. It
 * also tests the parsers for PowerShell and reg query output, and system_proxy_from_texts, which
 * turns the parsed texts into a SystemProxy. Table tests build fresh input per case and tag each
 * failure with its case.
 */
#include "utils/system_proxy.h"

#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "support/fake_environment.h"
#include "support/fake_program.h"
#include "support/memory_registry.h"
#include "support/temp_dir.h"

namespace mbl {
namespace {

using platform::RegRoot;
using platform::RegValue;
using testing::env_of;
using testing::MemoryRegistry;

// The key path every case sets its values under, in the current user's root.
const std::string kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

TEST(ReadSystemProxy, RegistryValuesThenEnvironment) {
  struct Case {
    const char* what;
    bool key = true;
    std::optional<RegValue> server;
    std::optional<RegValue> enable;
    std::map<std::string, std::string> env;
    std::optional<SystemProxy> result;
  };
  using platform::reg_dword;
  using platform::reg_sz;
  const std::map<std::string, std::string> env_proxy = {{"http_proxy", "http://10.1.1.1:3128"},
                                                        {"https_proxy", "http://10.1.1.1:3128"}};
  const std::vector<Case> cases = {
      {"switched off; the environment is not asked", true, reg_sz("127.0.0.1:7890"),
       reg_dword(0), env_proxy, SystemProxy{"127.0.0.1:7890", false}},
      {"switched on", true, reg_sz("127.0.0.1:7890"), reg_dword(1), {},
       SystemProxy{"127.0.0.1:7890", true}},
      {"any non-zero number is on", true, reg_sz("h:1"), reg_dword(2), {}, SystemProxy{"h:1", true}},
      {"big-endian number", true, reg_sz("h:1"), platform::reg_dword_big_endian(1), {},
       SystemProxy{"h:1", true}},
      {"enable missing", true, reg_sz("h:1"), std::nullopt, {}, SystemProxy{"h:1", false}},
      {"enable stored as text", true, reg_sz("h:1"), reg_sz("1"), {}, SystemProxy{"h:1", false}},
      {"enable stored as REG_QWORD", true, reg_sz("h:1"), platform::reg_qword(1), {},
       SystemProxy{"h:1", false}},
      {"per-protocol list kept as stored", true, reg_sz("http=a:1;https=b:2"), reg_dword(1), {},
       SystemProxy{"http=a:1;https=b:2", true}},
      {"blanks are not trimmed here", true, reg_sz("   "), reg_dword(1), {},
       SystemProxy{"   ", true}},
      {"trailing NULs dropped", true, RegValue{platform::RegType::sz, {'h', 0, 0, 0, 0, 0}},
       reg_dword(1), {}, SystemProxy{"h", true}},
      {"empty server: environment", true, reg_sz(""), reg_dword(1), env_proxy,
       SystemProxy{"10.1.1.1:3128", true}},
      {"empty server, no environment", true, reg_sz(""), reg_dword(1), {}, std::nullopt},
      {"server not a text value: environment", true, reg_dword(1), reg_dword(0), env_proxy,
       SystemProxy{"10.1.1.1:3128", true}},
      {"no values", true, std::nullopt, std::nullopt, {}, std::nullopt},
      {"no key: environment", false, std::nullopt, std::nullopt,
       {{"http_proxy", "http://e:1"}}, SystemProxy{"http=e:1", true}},
      {"no key, no environment", false, std::nullopt, std::nullopt, {}, std::nullopt},
  };
  // A new MemoryRegistry per case, so no key or value from one case reaches the next.
  for (const auto& c : cases) {
    MemoryRegistry registry;
    if (c.key) registry.add_key(RegRoot::current_user, kKey);
    if (c.server) registry.set(RegRoot::current_user, kKey, "ProxyServer", *c.server);
    if (c.enable) registry.set(RegRoot::current_user, kKey, "ProxyEnable", *c.enable);
    EXPECT_EQ(read_system_proxy(registry, env_of(c.env)), c.result) << c.what;
  }
}

TEST(ReadSystemProxy, OnThisSystemReadsTheDesktopThenTheEnvironment) {
  using testing::ScopedEnv;
  testing::TempDir dir;
  // This script prints manual mode with host desk and port 8118, which read_system_proxy turns
  // into http=desk:8118.
  testing::write_script(dir / "desktop" / "gsettings",
                        "echo \"org.gnome.system.proxy mode 'manual'\"\n"
                        "echo \"org.gnome.system.proxy.http host 'desk'\"\n"
                        "echo \"org.gnome.system.proxy.http port 8118\"\n");
  // Mode none makes the reader fall back to the environment, just as when no gsettings exists at
  // all.
  testing::write_script(dir / "empty" / "gsettings", "echo \"org.gnome.system.proxy mode 'none'\"\n");
  // Only our own proxy variable counts, whatever the test runner has set.
  std::vector<std::unique_ptr<ScopedEnv>> cleared;
  for (const char* name : {"https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
    cleared.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
  ScopedEnv http("http_proxy", "http://env.lan:3128/");
  {
    // Each PATH holds a single folder, so only the script placed there can be found; the folder
    // named none was never created.
    ScopedEnv path("PATH", (dir / "desktop").string());
    EXPECT_EQ(read_system_proxy(), (SystemProxy{"http=desk:8118", true}));
  }
  for (const char* folder : {"empty", "none"}) {
    ScopedEnv path("PATH", (dir / folder).string());
    EXPECT_EQ(read_system_proxy(), (SystemProxy{"http=env.lan:3128", true})) << folder;
  }
  ScopedEnv no_http("http_proxy", std::nullopt);
  ScopedEnv path("PATH", (dir / "empty").string());
  // With mode none and no proxy variable left, nothing is found.
  EXPECT_EQ(read_system_proxy(), std::nullopt);
}

TEST(PowerShellOutput, LastMatchingLinesWin) {
  struct Case {
    const char* what;
    std::string output;
    ProxyTexts texts;
  };
  // A line counts only when it starts exactly with ProxyServer= or ProxyEnable=. The value is the
  // rest of the line without its line ending, with inner blanks kept, and a later line overwrites
  // an earlier one. Missing lines give empty texts.
  const std::vector<Case> cases = {
      {"both lines", "ProxyServer=127.0.0.1:7890\r\nProxyEnable=1\r\n", {"127.0.0.1:7890", "1"}},
      {"nothing printed", "", {"", ""}},
      {"only the enable line", "ProxyEnable=0\n", {"", "0"}},
      {"leading blanks do not match", "  ProxyServer=a:1\n\tProxyEnable=1\n", {"", ""}},
      {"a later line replaces an earlier one", "ProxyServer=a:1\nProxyServer=b:2\nProxyEnable=1\n",
       {"b:2", "1"}},
      {"rest of the line untouched", "ProxyServer= a:1 \nProxyEnable=\n", {" a:1 ", ""}},
      {"other lines ignored", "WARNING: x\nProxyServerX=y\nProxyServer=s\n", {"s", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_powershell_proxy_output(c.output), c.texts) << c.what;
}

TEST(RegQueryOutput, ServerAndEnableFields) {
  const std::string server_output =
      "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\r\n"
      "    ProxyServer    REG_SZ    127.0.0.1:7890\r\n\r\n";
  const std::string enable_output =
      "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\r\n"
      "    ProxyEnable    REG_DWORD    0x1\r\n\r\n";
  const std::string not_found = "ERROR: The system was unable to find the specified registry key or value.\r\n";
  struct Case {
    const char* what;
    std::string output;
    std::string server;
    std::string enable;
  };
  // Fields are split on blanks or tabs into name, type and value. The server needs REG_SZ and the
  // enable needs REG_DWORD, and the first matching line wins. With no such line the server is
  // empty while the enable defaults to 0; a matching type with no value gives an empty enable.
  const std::vector<Case> cases = {
      {"typical server", server_output, "127.0.0.1:7890", "0"},
      {"typical enable", enable_output, "", "0x1"},
      {"value missing", not_found, "", "0"},
      {"nothing printed", "", "", "0"},
      {"first matching line only", "  ProxyServer REG_SZ a:1\n  ProxyServer REG_SZ b:2\n", "a:1", "0"},
      {"matching line without its type",
       "  ProxyServer REG_EXPAND_SZ a:1\n  ProxyServer REG_SZ b:2\n"
       "  ProxyEnable REG_QWORD 0x1\n  ProxyEnable REG_DWORD 0x1\n",
       "", "0"},
      {"empty after the type", "  ProxyEnable    REG_DWORD\n", "", ""},
      {"entries list", "\tProxyServer\tREG_SZ\thttp=a:1;https=a:1\t\n", "http=a:1;https=a:1", "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_reg_query_server(c.output), c.server) << c.what;
    EXPECT_EQ(parse_reg_query_enable(c.output), c.enable) << c.what;
  }
  // The texts from the two reg query outputs combine into a proxy that is on, since 0x1 counts as
  // enabled.
  EXPECT_EQ(system_proxy_from_texts(parse_reg_query_server(server_output),
                                    parse_reg_query_enable(enable_output)),
            (SystemProxy{"127.0.0.1:7890", true}));
}

TEST(ProxyTextRule, TrimsAndAcceptsOnlyOne) {
  struct Case {
    std::string server;
    std::string enable;
    std::optional<SystemProxy> result;
  };
  // Both texts are trimmed first, and a blank server gives no proxy. The enable is on for 1, 0x1,
  // 0X1 and 0x00000001, and off for every other value in the table, including 2, 0x01, true and
  // empty.
  const std::vector<Case> cases = {
      {"h:1", "1", SystemProxy{"h:1", true}},
      {"h:1", "0x1", SystemProxy{"h:1", true}},
      {"h:1", "0X1", SystemProxy{"h:1", true}},
      {"h:1", "0x00000001", SystemProxy{"h:1", true}},
      {"h:1", " 1\r\n", SystemProxy{"h:1", true}},
      {"h:1", "2", SystemProxy{"h:1", false}},
      {"h:1", "0x2", SystemProxy{"h:1", false}},
      {"h:1", "0x01", SystemProxy{"h:1", false}},
      {"h:1", "true", SystemProxy{"h:1", false}},
      {"h:1", "", SystemProxy{"h:1", false}},
      {"  h:1 \t", "1", SystemProxy{"h:1", true}},
      {"   ", "1", std::nullopt},
      {"", "1", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(system_proxy_from_texts(c.server, c.enable), c.result)
        << "[" << c.server << "] [" << c.enable << "]";
}

}  // namespace
}  // namespace mbl
