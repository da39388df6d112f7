/*
 * Builds the request for the launcher's own Node.js and hands it to the shared runtime installer.
 * node_sources lists the five download places from the endpoint table, and each one pairs the
 * archive address with the release's SHASUMS256.txt in the same version folder. install_nodejs
 * clears the cancel flag, reads the settings for language and proxies, and fills a RuntimeInstall
 * with those sources, the target layout and the texts. It then awaits install_runtime and passes
 * its answer on unchanged.
 */
#include "node/node_install.h"

#include <fmt/format.h>

#include "config/settings_store.h"
#include "installer/runtime_install.h"
#include "installer/tool_install_state.h"
#include "node/runtime_paths.h"
#include "utils/endpoints.h"
#include "utils/language.h"
#include "utils/log.h"
#include "utils/data_layout.h"

namespace mbl {

namespace {

constexpr Text kStart{"开始下载 Node.js: {}", "Starting Node.js download: {}"};
constexpr Text kExtracting{"下载完成，正在解压...", "Download complete, extracting..."};
constexpr Text kDone{"Node.js 安装完成", "Node.js installation complete"};
constexpr Text kNetworkFailed{
    "网络连接失败，无法下载 Node.js。请检查网络设置或稍后重试。",
    "Network connection failed. Unable to download Node.js. Please check your network settings and try again."};

// The host (with its port) of an address, without any user part.
std::string host_of(std::string_view url) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  // The path, query and fragment are cut before looking for "@", so an "@" inside them is never
  // taken for the end of a user part.
  url = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  return std::string(url);
}

DownloadSource node_source(DownloadSource::Kind kind, std::string en, std::string zh,
                           EndpointKey endpoint_key, std::string_view folder) {
  // With folder "/dist/" the base ends in "/dist/v22.12.0/", and both the archive and its checksum
  // list are read from it.
  const std::string base = endpoint(endpoint_key) + std::string(folder) + std::string(kNodeVersion) + "/";
  // The checksum list comes from the same source and folder as the archive, so each source is
  // checked against its own list.
  return {kind, std::move(en), std::move(zh), base + node_archive_name(), base + "SHASUMS256.txt"};
}

}  // namespace

std::string node_archive_name() { return fmt::format("node-{}-linux-x64.tar.xz", kNodeVersion); }

std::vector<DownloadSource> node_sources() {
  using Kind = DownloadSource::Kind;
  // The official source is labelled by its host in both languages, with any user part removed so
  // no credentials show.
  const std::string official = host_of(endpoint(endpoints::kNodeOfficial));
  return {
      node_source(Kind::mirror, "npmmirror", "npmmirror", endpoints::kNodeMirrorNpmmirror, "/mirrors/node/"),
      node_source(Kind::mirror, "Aliyun mirror", "阿里云镜像", endpoints::kNodeMirrorAliyun, "/nodejs-release/"),
      node_source(Kind::mirror, "Tsinghua mirror", "清华镜像", endpoints::kNodeMirrorTsinghua, "/nodejs-release/"),
      node_source(Kind::mirror, "Huawei mirror", "华为镜像", endpoints::kNodeMirrorHuawei, "/nodejs/"),
      node_source(Kind::direct, official, official, endpoints::kNodeOfficial, "/dist/"),
  };
}

asio::awaitable<std::expected<void, std::string>> install_nodejs(App& app) {
  // install_runtime expects the caller to have cleared this flag, so it is reset before any other
  // step.
  app.services().get<ToolInstallState>().cancelled = false;
  const auto config = load_app_config(app);
  const Lang lang = message_language(config.lang);
  RuntimeInstall install;
  install.run = {log::kNode, "Node.js", node_archive_name(), lang, config.github_proxy, config.network_proxy.mode};
  install.sources = node_sources();
  install.layout = {own_node_dir(current_data_layout().data()), true, "bin/node", {"-v"}, "Node.js"};
  install.start_text = say(kStart, lang, node_archive_name());
  install.extracting_text = say(kExtracting, lang);
  install.done_text = say(kDone, lang);
  install.network_failed_text = say(kNetworkFailed, lang);
  install.log_client_failure = true;
  install.log_total_size = true;
  co_return co_await install_runtime(app, std::move(install));
}

}  // namespace mbl
