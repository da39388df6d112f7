#include "node/node_install.h"

#include <fmt/format.h>

#include "config/settings_store.h"
#include "node/install_flags.h"
#include "node/runtime_install.h"
#include "node/runtime_paths.h"
#include "utils/endpoints.h"
#include "utils/language.h"
#include "utils/log.h"
#include "utils/data_layout.h"

namespace mbl {

namespace {

// The host (with its port) of an address, without any user part.
std::string host_of(std::string_view url) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  return std::string(url);
}

DownloadSource node_source(DownloadSource::Kind kind, std::string en, std::string zh,
                           EndpointKey endpoint_key, std::string_view folder) {
  const std::string base = endpoint(endpoint_key) + std::string(folder) + std::string(kNodeVersion) + "/";
  return {kind, std::move(en), std::move(zh), base + node_archive_name(), base + "SHASUMS256.txt"};
}

}  // namespace

std::string node_archive_name() { return fmt::format("node-{}-linux-x64.tar.xz", kNodeVersion); }

std::vector<DownloadSource> node_sources() {
  using Kind = DownloadSource::Kind;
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
  GIT_NODE_INSTALL_CANCELLED = false;
  const auto config = load_app_config(app);
  const bool en = is_english(config.lang);
  RuntimeInstall install;
  install.run = {log::kNode, "Node.js", node_archive_name(), en, config.github_proxy, config.network_proxy.mode};
  install.sources = node_sources();
  install.layout = {own_node_dir(current_data_layout().data()), true, "bin/node", {"-v"}, "Node.js"};
  install.start_text = en ? "Starting Node.js download: " + node_archive_name() : "开始下载 Node.js: " + node_archive_name();
  install.extracting_text = en ? "Download complete, extracting..." : "下载完成，正在解压...";
  install.done_text = en ? "Node.js installation complete" : "Node.js 安装完成";
  install.network_failed_text =
      en ? "Network connection failed. Unable to download Node.js. Please check your network settings and try again."
         : "网络连接失败，无法下载 Node.js。请检查网络设置或稍后重试。";
  install.log_client_failure = true;
  install.log_total_size = true;
  co_return co_await install_runtime(app, std::move(install));
}

}  // namespace mbl
