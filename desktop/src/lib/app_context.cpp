/*
 * Turns the built-in texts into the launcher's AppContext: the version, the development-server
 * address and the main page are parsed and checked, and every other field comes from the fixed
 * constants of this file. build_app_context checks all three texts before it fills anything and
 * returns the first parse error unchanged. One bad text therefore stops start-up without a partly
 * filled context.
 */
#include "lib/app_context.h"

#include <charconv>

#include "utils/endpoints.h"

namespace mbl {
namespace {

constexpr std::string_view kProductName = "MossBell Launcher GUI";
constexpr std::string_view kBinaryName = "mossbell-launcher-gui";
constexpr std::string_view kIdentifier = "com.mossbell-launcher-gui";
constexpr std::string_view kAuthors = "qx27hq";
constexpr std::string_view kDescription =
    "铃苑启动器是专为铃苑打造的跨平台桌面客户端，基于网页视图应用外壳、Vue 3 前端组件框架与 C++23 "
    "构建，提供直观而现代的图形界面，让用户无需命令行即可完成铃苑的安装、启动、配置与扩展管理。";

std::expected<DevAddress, std::string> parse_dev_address(std::string_view text) {
  const auto invalid = [&] { return std::unexpected("invalid development address \"" + std::string(text) + "\""); };
  constexpr std::string_view scheme = "http://";
  if (!text.starts_with(scheme)) return invalid();
  std::string_view rest = text.substr(scheme.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return invalid();
  const std::string_view authority = rest.substr(0, slash);
  const auto colon = authority.rfind(':');
  // rfind takes the last colon, so any colons in the host stay in it; colon == 0 rejects an empty
  // host.
  if (colon == std::string_view::npos || colon == 0) return invalid();
  const std::string_view port_text = authority.substr(colon + 1);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The whole port text must be digits: "1420x" leaves end short, an empty text is an error, and 0
  // or 65536 fall outside the range. Parsing into an unsigned also rejects a sign.
  if (ec != std::errc{} || end != port_text.data() + port_text.size() || port == 0 || port > 65535)
    return invalid();
  return DevAddress{std::string(authority.substr(0, colon)), static_cast<std::uint16_t>(port),
                    std::string(rest.substr(slash))};
}

// A page must be a non-empty relative path with no ".." component. "index.html" passes, while
// "/index.html" and "a/../b" fail.
std::expected<std::filesystem::path, std::string> parse_page(std::string_view text) {
  std::filesystem::path page(text);
  bool inside = !text.empty() && page.is_relative();
  for (const auto& part : page) inside = inside && part != "..";
  if (!inside) return std::unexpected("invalid page path \"" + std::string(text) + "\"");
  return page;
}

WindowConfig main_window(std::filesystem::path page) {
  WindowConfig w;
  w.label = "main";
  w.page = std::move(page);
  w.title = "铃苑启动器";
  w.width = 1200;
  w.height = 800;
  w.min_width = 960;
  w.min_height = 640;
  w.max_width = 1600;
  w.max_height = 1000;
  w.center = true;
  w.create_at_start = true;
  w.resizable = true;
  w.maximizable = false;
  w.minimizable = true;
  w.closable = true;
  w.decorations = false;  // the page draws its own title bar
  w.shadow = true;
  w.visible = true;
  w.focus = true;
  w.focusable = true;
  w.link_previews = true;
  return w;
}

}  // namespace

const std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRDg5MUQyMzE0NkI2MzE2NApSV1JrTWJaR01kS1Iy"
    "Sml2SVFxSVA3RHlHTFNDQ3lQVDA2cGM1R0NseXorZUNXek9WUkdwYy9WOAo=";

// The development address and the page are fixed here; the version text comes from a build-time
// definition.
BuiltInTexts built_in_texts() { return {MOSSBELL_VERSION, "http://127.0.0.1:1420/", "index.html"}; }

std::expected<AppContext, std::string> build_app_context(const BuiltInTexts& texts) {
  // Parsed only for the package version; c.version keeps the original text.
  auto version = parse_semver(texts.version);
  if (!version) return std::unexpected(version.error());
  auto dev = parse_dev_address(texts.dev_address);
  if (!dev) return std::unexpected(dev.error());
  auto page = parse_page(texts.main_page);
  if (!page) return std::unexpected(page.error());

  AppContext c;
  c.product_name = kProductName;
  c.main_binary_name = kBinaryName;
  c.version = texts.version;
  c.identifier = kIdentifier;
  c.package = {std::string(kProductName), std::move(*version), std::string(kAuthors), std::string(kDescription),
               std::string(kBinaryName)};
  c.windows.push_back(main_window(std::move(*page)));
  c.dev_address = std::move(*dev);
  c.frontend_dist = "../dist";
  c.updater.endpoints = {endpoint(endpoints::kUpdaterEndpoint1), endpoint(endpoints::kUpdaterEndpoint2),
                         endpoint(endpoints::kUpdaterEndpoint3)};
  c.updater.public_key = kUpdaterPublicKey;
  c.permissions = permissions::permission_sets();
  return c;
}

}  // namespace mbl
