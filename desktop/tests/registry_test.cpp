#include "platform/registry.h"

#include <map>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/proxy_settings.h"
#include "support/fake_environment.h"
#include "support/fake_program.h"
#include "support/temp_dir.h"

namespace mbl::platform {
namespace {

using mbl::testing::env_of;
using Bytes = std::vector<std::uint8_t>;

// UTF-16LE bytes of an ASCII text, written out by hand.
Bytes ascii16(std::string_view text) {
  Bytes out;
  for (char c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

TEST(RegText, ReadsTextTypesOnly) {
  struct Case {
    const char* what;
    RegValue value;
    std::optional<std::string> text;
  };
  Bytes odd = ascii16("ab");
  odd.push_back('c');
  const std::vector<Case> cases = {
      {"REG_SZ with terminator", {RegType::sz, ascii16(std::string("1.2", 3) + '\0')}, "1.2"},
      {"REG_SZ without terminator", {RegType::sz, ascii16("1.2")}, "1.2"},
      {"every trailing NUL", {RegType::sz, ascii16(std::string("0.0.0.0\0\0\0", 10))}, "0.0.0.0"},
      {"inner NUL of REG_SZ kept",
       {RegType::sz, ascii16(std::string("a\0b\0", 4))},
       std::string("a\0b", 3)},
      {"REG_EXPAND_SZ", {RegType::expand_sz, ascii16("%PATH%")}, "%PATH%"},
      {"REG_MULTI_SZ inner NULs become line breaks",
       {RegType::multi_sz, ascii16(std::string("a\0\0b\0\0", 6))},
       "a\n\nb"},
      {"odd last byte dropped", {RegType::sz, odd}, "ab"},
      {"empty data", {RegType::sz, {}}, ""},
      {"unpaired surrogate", {RegType::sz, {0x00, 0xD8, 'x', 0}}, "\xEF\xBF\xBDx"},
      {"surrogate pair", {RegType::sz, {0x3D, 0xD8, 0x00, 0xDE}}, "\xF0\x9F\x98\x80"},
      {"REG_DWORD", reg_dword(1), std::nullopt},
      {"REG_BINARY holding text", {RegType::binary, ascii16("1.2")}, std::nullopt},
      {"REG_QWORD", reg_qword(1), std::nullopt},
      {"REG_NONE", {RegType::none, ascii16("1.2")}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(reg_text(c.value), c.text) << c.what;
}

TEST(RegText, BuildersStoreWhatTheRegistryStores) {
  EXPECT_EQ(reg_sz("1.2").data, ascii16(std::string("1.2\0", 4)));
  EXPECT_EQ(reg_multi_sz({"a", "b"}).data, ascii16(std::string("a\0b\0\0", 5)));
  // Round trips through the reader, outside ASCII and the 16-bit range too.
  for (const std::string text : {"铃苑启动器", "\xF0\x9F\x98\x80 ok", ""}) {
    EXPECT_EQ(reg_text(reg_sz(text)), text);
    EXPECT_EQ(reg_text(reg_sz(text, RegType::expand_sz)), text);
  }
  EXPECT_EQ(reg_text(reg_multi_sz({"铃", "苑"})), "铃\n苑");
}

TEST(RegDwordValue, AcceptsFourBytesInEitherDeclaredOrder) {
  struct Case {
    const char* what;
    RegValue value;
    std::optional<std::uint32_t> number;
  };
  const std::vector<Case> cases = {
      {"little-endian", {RegType::dword, {0x78, 0x56, 0x34, 0x12}}, 0x12345678u},
      {"big-endian", {RegType::dword_big_endian, {0x12, 0x34, 0x56, 0x78}}, 0x12345678u},
      {"one, little-endian", {RegType::dword, {1, 0, 0, 0}}, 1u},
      {"one's bytes read big-endian", {RegType::dword_big_endian, {1, 0, 0, 0}}, 0x01000000u},
      {"three bytes", {RegType::dword, {1, 0, 0}}, std::nullopt},
      {"eight bytes", {RegType::dword, {1, 0, 0, 0, 0, 0, 0, 0}}, std::nullopt},
      {"REG_QWORD", reg_qword(1), std::nullopt},
      {"REG_BINARY of four bytes", {RegType::binary, {1, 0, 0, 0}}, std::nullopt},
      {"text \"1\"", reg_sz("1"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(reg_dword_value(c.value), c.number) << c.what;
  EXPECT_EQ(reg_dword(0x12345678).data, (Bytes{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(reg_dword_big_endian(0x12345678).data, (Bytes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(reg_qword(0x0102030405060708).data, (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(RegistryKey, NamesIgnoreAsciiCaseAndSetReplaces) {
  RegistryKey key;
  key.set("ProxyEnable", reg_dword(0));
  key.set("PROXYENABLE", reg_dword(1));
  EXPECT_EQ(key.value("proxyenable"), reg_dword(1));
  EXPECT_EQ(key.value("ProxyServer"), std::nullopt);
  EXPECT_TRUE(reg_name_equal("Software\\Microsoft", "SOFTWARE\\microsoft"));
  EXPECT_FALSE(reg_name_equal("Software\\Microsoft", "Software\\Microsoft\\"));
}

const std::string kDesktopNone =
    "org.gnome.system.proxy autoconfig-url ''\n"
    "org.gnome.system.proxy ignore-hosts ['localhost', '127.0.0.0/8', '::1']\n"
    "org.gnome.system.proxy mode 'none'\n"
    "org.gnome.system.proxy use-same-proxy true\n"
    "org.gnome.system.proxy.ftp host ''\n"
    "org.gnome.system.proxy.ftp port 0\n"
    "org.gnome.system.proxy.http authentication-password ''\n"
    "org.gnome.system.proxy.http authentication-user ''\n"
    "org.gnome.system.proxy.http enabled false\n"
    "org.gnome.system.proxy.http host ''\n"
    "org.gnome.system.proxy.http port 8080\n"
    "org.gnome.system.proxy.http use-authentication false\n"
    "org.gnome.system.proxy.https host ''\n"
    "org.gnome.system.proxy.https port 0\n"
    "org.gnome.system.proxy.socks host ''\n"
    "org.gnome.system.proxy.socks port 0\n";

std::string desktop(const std::string& mode, const std::map<std::string, std::string>& hosts,
                    const std::map<std::string, std::string>& ports) {
  std::string out = "org.gnome.system.proxy mode '" + mode + "'\n";
  for (const auto& [scheme, host] : hosts)
    out += "org.gnome.system.proxy." + scheme + " host " + host + "\n";
  for (const auto& [scheme, port] : ports)
    out += "org.gnome.system.proxy." + scheme + " port " + port + "\n";
  return out;
}

TEST(DesktopProxyListing, GivesTheServerTextAndTheSwitch) {
  struct Case {
    const char* what;
    std::string listing;
    std::optional<ProxySettings> settings;
  };
  const std::vector<Case> cases = {
      {"nothing set", kDesktopNone, ProxySettings{"", false, "localhost;127.0.0.0/8;::1"}},
      {"hosts that bypass the proxy",
       desktop("manual", {{"http", "'h'"}}, {{"http", "1"}}) +
           "org.gnome.system.proxy ignore-hosts ['*.lan', 'it\\'s', \"10.0.0.0/8\"]\n",
       ProxySettings{"http=h:1", true, "*.lan;it's;10.0.0.0/8"}},
      {"an empty bypass list", "org.gnome.system.proxy mode 'none'\norg.gnome.system.proxy ignore-hosts @as []\n",
       ProxySettings{"", false, ""}},
      {"same proxy for web protocols",
       desktop("manual", {{"http", "'10.0.0.1'"}, {"https", "'10.0.0.1'"}},
               {{"http", "3128"}, {"https", "3128"}}),
       ProxySettings{"10.0.0.1:3128", true, ""}},
      {"http only", desktop("manual", {{"http", "'proxy.lan'"}}, {{"http", "8080"}}),
       ProxySettings{"http=proxy.lan:8080", true, ""}},
      {"different per protocol, in a fixed order",
       desktop("manual", {{"socks", "'s'"}, {"https", "'b'"}, {"http", "'a'"}},
               {{"http", "1"}, {"https", "2"}, {"socks", "3"}}),
       ProxySettings{"http=a:1;https=b:2;socks=s:3", true, ""}},
      {"configured but switched off",
       desktop("none", {{"http", "'h'"}, {"https", "'h'"}}, {{"http", "80"}, {"https", "80"}}),
       ProxySettings{"h:80", false, ""}},
      {"automatic mode is not a manual proxy",
       desktop("auto", {{"http", "'h'"}}, {{"http", "80"}}), ProxySettings{"http=h:80", false, ""}},
      {"port 0 means no port", desktop("manual", {{"socks", "'s'"}}, {{"socks", "0"}}),
       ProxySettings{"socks=s", true, ""}},
      {"quoted host with an escape",
       desktop("manual", {{"http", "'we\\'ird'"}}, {{"http", "1"}}),
       ProxySettings{"http=we'ird:1", true, ""}},
      {"no mode line", "org.gnome.system.proxy.http host 'h'\n", std::nullopt},
      {"empty listing", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy_from_desktop_listing(c.listing), c.settings) << c.what;
}

TEST(EnvironmentProxy, GivesTheServerText) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> vars;
    std::string server;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, ""},
      {"blank values count as unset", {{"http_proxy", "  "}, {"HTTP_PROXY", ""}}, ""},
      {"one proxy for both", {{"http_proxy", "http://127.0.0.1:7890"},
                              {"https_proxy", "http://127.0.0.1:7890/"}},
       "127.0.0.1:7890"},
      {"http only, bare address", {{"http_proxy", "proxy:3128"}}, "http=proxy:3128"},
      {"upper-case names", {{"HTTP_PROXY", "http://a:1"}, {"HTTPS_PROXY", "http://b:2"}},
       "http=a:1;https=b:2"},
      {"lower-case wins", {{"http_proxy", "http://low:1"}, {"HTTP_PROXY", "http://up:2"}},
       "http=low:1"},
      {"all_proxy fills both", {{"all_proxy", "http://all:9"}}, "all:9"},
      {"all_proxy fills the missing one",
       {{"http_proxy", "http://a:1"}, {"ALL_PROXY", "http://all:9"}},
       "http=a:1;https=all:9"},
      {"SOCKS all_proxy is the socks entry",
       {{"http_proxy", "http://a:1"}, {"all_proxy", "socks5h://s:1080"}},
       "http=a:1;socks=s:1080"},
      {"user and password kept, path dropped",
       {{"http_proxy", "http://user:pw@h:8080/path"}, {"https_proxy", "http://user:pw@h:8080"}},
       "user:pw@h:8080"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(proxy_server_from_environment(env_of(c.vars)), c.server) << c.what;
}

SystemRegistrySources sources(std::string version, std::optional<std::string> listing,
                              std::map<std::string, std::string> vars = {}) {
  return SystemRegistrySources{
      .engine_version = std::move(version),
      .getenv = env_of(std::move(vars)),
      .desktop_proxy_settings = [listing] { return listing; },
  };
}

TEST(SystemRegistry, AnswersOnlyTheKeysTheLauncherReads) {
  const auto registry = make_system_registry(sources("2.50.6", std::nullopt));
  const auto root_lm = RegRoot::local_machine;
  for (auto path : {kWebView2ClientKey, kWebView2ClientKeyWow64}) {
    const auto key = registry->open(root_lm, path);
    ASSERT_TRUE(key) << path;
    EXPECT_EQ(key->value("pv"), reg_sz("2.50.6")) << path;
    EXPECT_FALSE(registry->open(RegRoot::current_user, path)) << path;
  }
  EXPECT_TRUE(registry->open(root_lm,
                             "software\\microsoft\\edgeupdate\\clients\\"
                             "{f3017226-fe2a-4295-8bdf-00c3a9a7e4c5}"))
      << "paths ignore case";
  for (const auto* path : {"SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64",
                           "SOFTWARE\\WOW6432Node\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64"}) {
    const auto key = registry->open(root_lm, path);
    ASSERT_TRUE(key) << path;
    EXPECT_EQ(key->value("Installed"), reg_dword(1)) << path;
  }
  for (const auto* path : {"SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes",
                           "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x86",
                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe",
                           "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"})
    EXPECT_FALSE(registry->open(root_lm, path)) << path;

  const auto unknown_engine = make_system_registry(sources("", std::nullopt));
  EXPECT_FALSE(unknown_engine->open(root_lm, kWebView2ClientKey));
}

TEST(SystemRegistry, InternetSettingsComeFromTheDesktopElseTheEnvironment) {
  struct Case {
    const char* what;
    std::optional<std::string> listing;
    std::map<std::string, std::string> vars;
    std::optional<std::string> server;
    std::optional<std::uint32_t> enable;
    std::optional<std::string> bypass = std::nullopt;
  };
  const auto manual = desktop("manual", {{"http", "'d'"}, {"https", "'d'"}},
                              {{"http", "1"}, {"https", "1"}});
  const std::vector<Case> cases = {
      {"desktop settings", manual, {{"http_proxy", "http://env:2"}}, "d:1", 1u},
      {"desktop readable but empty", kDesktopNone, {{"http_proxy", "http://env:2"}}, "", 0u,
       "localhost;127.0.0.0/8;::1"},
      {"no desktop settings: environment", std::nullopt, {{"http_proxy", "http://env:2"}},
       "http=env:2", 1u},
      {"neither", std::nullopt, {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto registry = make_system_registry(sources("1", c.listing, c.vars));
    const auto key = registry->open(RegRoot::current_user, kInternetSettingsKey);
    ASSERT_TRUE(key) << c.what << ": the key always opens";
    const auto server = key->value("ProxyServer");
    EXPECT_EQ(server ? reg_text(*server) : std::nullopt, c.server) << c.what;
    const auto enable = key->value("ProxyEnable");
    EXPECT_EQ(enable ? reg_dword_value(*enable) : std::nullopt, c.enable) << c.what;
    const auto bypass = key->value("ProxyOverride");
    EXPECT_EQ(bypass ? reg_text(*bypass) : std::nullopt, c.bypass) << c.what;
  }
}

TEST(SystemRegistry, DesktopSettingsAreReadWithGsettings) {
  using mbl::testing::ScopedEnv;
  using mbl::testing::TempDir;
  using mbl::testing::write_script;
  TempDir dir;
  // Answers only the exact question, as the real tool would for this schema.
  write_script(dir / "good" / "gsettings",
               "[ \"$1 $2\" = 'list-recursively org.gnome.system.proxy' ] || exit 9\n"
               "echo \"org.gnome.system.proxy mode 'manual'\"\n");
  write_script(dir / "failing" / "gsettings", "echo 'No such schema' >&2; exit 1\n");
  std::filesystem::create_directories(dir / "none");
  const auto reader = default_system_registry_sources().desktop_proxy_settings;
  {
    ScopedEnv path("PATH", (dir / "good").string());
    EXPECT_EQ(reader(), "org.gnome.system.proxy mode 'manual'\n");
  }
  {
    ScopedEnv path("PATH", (dir / "failing").string());
    EXPECT_EQ(reader(), std::nullopt);
  }
  {
    ScopedEnv path("PATH", (dir / "none").string());
    EXPECT_EQ(reader(), std::nullopt);
  }
}

TEST(SystemRegistry, EngineVersionIsTheOneBuiltAgainst) {
  Command command;
  command.program = "pkg-config";
  command.args = {"--modversion", "webkit2gtk-4.1"};
  auto out = run_and_capture(command);
  if (!out || !out->success()) GTEST_SKIP() << "the web engine's development files are missing";
  auto version = out->stdout_text;
  while (!version.empty() && version.back() == '\n') version.pop_back();
  EXPECT_EQ(default_system_registry_sources().engine_version, version);
  EXPECT_EQ(system_registry().open(RegRoot::local_machine, kWebView2ClientKey)->value("pv"),
            reg_sz(version));
}

}  // namespace
}  // namespace mbl::platform
