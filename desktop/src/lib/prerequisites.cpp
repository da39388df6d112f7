/*
 * Decides whether the launcher may go on. An old Windows major version first asks the user whether
 * to continue. The web engine is then looked for at four registry places in turn, and the C++
 * runtime at two. The first missing piece shows a box and gives an exit verdict, with the download
 * page attached when OK is pressed. prerequisite_checks decides without a version and opens the
 * chosen page.
 */
#include "lib/prerequisites.h"

#include "platform/opener.h"
#include "utils/endpoints.h"

namespace mbl {
namespace {

using platform::MessageBoxButton;
using platform::RegRoot;

constexpr std::string_view kRuntimeMissingTitle = "缺少必要的运行环境";
constexpr std::uint32_t kMissingFlags = platform::kMbOkCancel | platform::kMbIconError;

constexpr std::string_view kOldSystemTitle = "系统版本过低提示";
constexpr std::uint32_t kOldSystemFlags = platform::kMbYesNo | platform::kMbIconWarning;
constexpr std::string_view kOldSystemText =
    "您的操作系统版本过低（低于 Windows 10）。\n"
    "\n"
    "GTK/WebKitGTK 框架和 WebView2 在旧版 Windows（如 Win7/Win8）上可能无法正常工作，"
    "导致界面白屏或程序无法启动。\n"
    "\n"
    "是否仍要尝试继续运行？（建议升级系统）";

constexpr std::string_view kWebView2MissingText =
    "您的系统缺少必要的组件：Microsoft Edge WebView2 运行时。\n"
    "这会导致软件窗口无法打开。\n"
    "\n"
    "点击【确定】将自动前往微软官网下载安装，安装后请重新启动本软件。";

constexpr std::string_view kVcRuntimeMissingText =
    "您的系统缺少必要的组件：Microsoft Visual C++ Redistributable。\n"
    "这可能导致软件及其底层组件无法正常运行。\n"
    "\n"
    "点击【确定】将自动前往微软官网下载安装最新版，安装后请重新启动本软件。";

// Windows 10 and 11 both report major version 10.
constexpr std::uint32_t kOldestSupportedMajor = 10;

// One registry root and key path; kWebView2Places holds them in search order, machine before user
// within each view.
struct Place {
  RegRoot root;
  std::string_view key;
};

constexpr Place kWebView2Places[] = {
    {RegRoot::local_machine, platform::kWebView2ClientKeyWow64},
    {RegRoot::current_user, platform::kWebView2ClientKeyWow64},
    {RegRoot::local_machine, platform::kWebView2ClientKey},
    {RegRoot::current_user, platform::kWebView2ClientKey},
};

// The verdict is always exit; only OK adds the download page, so any other answer ends the process
// with nothing opened.
PrerequisiteDecision missing(platform::MessageBoxes& boxes, std::string_view text,
                             EndpointKey endpoint_key) {
  PrerequisiteDecision decision{PrerequisiteVerdict::exit, std::nullopt};
  if (boxes.show(text, kRuntimeMissingTitle, kMissingFlags) == MessageBoxButton::ok)
    decision.page_to_open = endpoint(endpoint_key);
  return decision;
}

}  // namespace

bool probe_webview2_runtime(const platform::Registry& registry, RegRoot root,
                            std::string_view sub_key) {
  const auto key = registry.open(root, sub_key);
  if (!key) return false;
  const auto value = key->value("pv");
  if (!value) return false;
  const auto text = platform::reg_text(*value);
  // A missing key, a missing value or a non-text value all count as absent.
  return text && !text->empty() && *text != "0.0.0.0";
}

bool probe_vc_runtime(const platform::Registry& registry, RegRoot root,
                      std::string_view base_key) {
  const auto key = registry.open(root, std::string(base_key) + "\\x64");
  if (!key) return false;
  const auto value = key->value("Installed");
  if (!value) return false;
  // Anything other than the number 1 counts as not installed.
  return platform::reg_dword_value(*value) == 1u;
}

PrerequisiteDecision prerequisite_checks_decide(const platform::Registry& registry,
                                                platform::MessageBoxes& boxes,
                                                std::optional<std::uint32_t> os_major_version) {
  // With major 6, for example, the warning appears, and only Yes goes on to the runtime checks.
  if (os_major_version && *os_major_version < kOldestSupportedMajor) {
    if (boxes.show(kOldSystemText, kOldSystemTitle, kOldSystemFlags) != MessageBoxButton::yes)
      return {PrerequisiteVerdict::exit, std::nullopt};
  }
  bool engine = false;
  // Stops at the first place that records the engine; when none does, engine stays false.
  for (const auto& place : kWebView2Places) {
    engine = probe_webview2_runtime(registry, place.root, place.key);
    if (engine) break;
  }
  if (!engine) return missing(boxes, kWebView2MissingText, endpoints::kWebview2Download);
  // Looked for under the machine root only, in two views; either one is enough.
  if (probe_vc_runtime(registry, RegRoot::local_machine, platform::kVcRuntimesKey) ||
      probe_vc_runtime(registry, RegRoot::local_machine, platform::kVcRuntimesKeyWow64))
    return {PrerequisiteVerdict::run, std::nullopt};
  return missing(boxes, kVcRuntimeMissingText, endpoints::kVcRedistDownload);
}

bool prerequisite_checks(const platform::Registry& registry, platform::MessageBoxes& boxes) {
  // With nullopt, the old-system question is never asked on this path.
  const auto decision = prerequisite_checks_decide(registry, boxes, std::nullopt);
  if (decision.page_to_open) (void)platform::open_with_system(*decision.page_to_open);
  return decision.verdict == PrerequisiteVerdict::run;
}

}  // namespace mbl
