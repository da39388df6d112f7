/*
 * Drives the launcher's self-update over HTTP. check builds a client with a 30-second timeout and
 * tries each endpoint's manifest in order until one parses. It reports an Update only when that
 * manifest's version is newer and it has this platform's download. download_and_install then
 * streams the file with no overall timeout, verifies it against the key in Settings, and only then
 * replaces the current executable. Each step returns a text error that ends the chain.
 */
#include "updater/updater.h"

#include "updater/install.h"
#include "updater/signature.h"
#include "platform/current_exe.h"
#include "utils/http/client.h"
#include "utils/http/status.h"
#include "utils/log.h"

namespace mbl::updater {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kUserAgent = "mossBell-launcher";
// Manifest bodies are read up to 1 MiB (1 << 20 bytes).
constexpr std::size_t kManifestLimit = 1u << 20;

// A nullopt timeout sets no overall request limit, which suits long downloads; connecting is
// always limited to 10 seconds.
std::expected<http::Client, std::string> client(std::optional<std::chrono::milliseconds> timeout) {
  http::ClientOptions options;
  options.user_agent = kUserAgent;
  options.timeout = timeout;
  options.connect_timeout = 10s;
  return http::Client::build(std::move(options));
}

asio::awaitable<std::expected<Manifest, std::string>> fetch_manifest(const http::Client& http,
                                                                     const std::string& url) {
  auto response = co_await http.get(url);
  if (!response) co_return std::unexpected(response.error());
  // An unsuccessful status becomes its status text, which makes check move on to the next
  // endpoint.
  if (!http::is_success(response->status())) co_return std::unexpected(http::status_text(response->status()));
  auto body = co_await response->read_all(kManifestLimit);
  if (!body) co_return std::unexpected(body.error());
  // Parsing without exceptions gives a discarded value for bad JSON instead of throwing out of the
  // coroutine.
  const Json json = Json::parse(*body, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) co_return std::unexpected(std::string("the answer is not JSON"));
  co_return parse_manifest(json);
}

asio::awaitable<std::expected<std::string, std::string>> fetch_update(const std::string& url,
                                                                      const ProgressFn& on_progress) {
  auto http = client(std::nullopt);
  if (!http) co_return std::unexpected(http.error());
  auto response = co_await http->get(url);
  if (!response) co_return std::unexpected(response.error());
  if (!http::is_success(response->status())) co_return std::unexpected(http::status_text(response->status()));
  // total keeps whatever content_length gives, so it stays unset when the response has no length.
  Progress progress{0, response->content_length()};
  std::string data;
  for (;;) {
    // Each read waits up to one second. Pieces of any kind other than data or end are skipped, and
    // the loop runs until end or an error.
    auto piece = co_await response->read(1s);
    if (!piece) co_return std::unexpected(piece.error());
    if (piece->kind == http::BodyPiece::Kind::end) break;
    if (piece->kind != http::BodyPiece::Kind::data) continue;
    data += piece->bytes;
    // downloaded counts the bytes held so far: after pieces of 4096 and 1000 bytes it is 5096, and
    // it is reported after every data piece.
    progress.downloaded = data.size();
    if (on_progress) on_progress(progress);
  }
  co_return data;
}

std::expected<void, std::string> verify_update(std::string_view data, const Update& update,
                                               const Settings& settings) {
  // Settings.public_key is base64 of the whole two-line key file, so it is first decoded to that
  // text and then parsed into key bytes.
  const auto key_file = signing::unbase64_text(settings.public_key);
  if (!key_file) return std::unexpected("the built-in public key is not base64");
  const auto key = signing::read_public_key_file(*key_file);
  if (!key) return std::unexpected("the built-in public key is unusable: " + key.error());
  // The manifest's signature is likewise base64 of the complete four-line signature file.
  const auto signature = signing::unbase64_text(update.download.signature);
  if (!signature) return std::unexpected(std::string("the update's signature is not base64"));
  return signing::verify(data, *signature, *key);
}

}  // namespace

Json describe(const Update& update) {
  // date becomes JSON null when the manifest had no pub_date, so the key is always present.
  return Json{{"version", update.version.to_string()},
              {"currentVersion", update.current_version.to_string()},
              {"notes", update.notes},
              {"date", update.date ? Json(*update.date) : Json(nullptr)}};
}

asio::awaitable<std::expected<std::optional<Update>, std::string>> check(const Settings& settings,
                                                                         const SemVer& current) {
  auto http = client(30s);
  if (!http) co_return std::unexpected(http.error());
  std::optional<Manifest> manifest;
  // A failed endpoint is logged and the next one is tried. Only the first usable manifest counts,
  // even if a later endpoint has a newer one.
  for (const auto& url : settings.endpoints) {
    auto m = co_await fetch_manifest(*http, url);
    if (m) {
      manifest = std::move(*m);
      break;
    }
    LOG_WARN(log::kLib, "update manifest from {} unusable: {}", url, m.error());
  }
  if (!manifest) co_return std::unexpected(std::string(kNoValidManifest));
  // An equal or older version means no update. Build metadata is ignored, so 1.0.8+b is not
  // offered over 1.0.8+a.
  if (manifest->version <= current) co_return std::nullopt;

  auto download = platform_download(*manifest);
  // A newer release without this platform's entry is reported as an error, not as "no update".
  if (!download) co_return std::unexpected(download.error());
  co_return Update{current, manifest->version, manifest->notes, manifest->pub_date, std::move(*download)};
}

asio::awaitable<std::expected<void, std::string>> download_and_install(const Update& update,
                                                                       const Settings& settings,
                                                                       ProgressFn on_progress) {
  auto data = co_await fetch_update(update.download.url, on_progress);
  if (!data) co_return std::unexpected("Failed to download the update: " + data.error());
  // Nothing that does not verify comes near the executable.
  if (auto verified = verify_update(*data, update, settings); !verified)
    co_return std::unexpected("The update was not installed: " + verified.error());
  // The executable path is looked up only after verification has passed.
  auto exe = platform::current_exe();
  if (!exe) co_return std::unexpected("Failed to install the update: " + exe.error());
  // replace_executable's message already carries its own context, so it is passed on unchanged.
  if (auto replaced = replace_executable(*data, *exe); !replaced) co_return std::unexpected(replaced.error());
  LOG_INFO(log::kLib, "installed version {} over {}", update.version.to_string(), exe->string());
  co_return std::expected<void, std::string>{};
}

}  // namespace mbl::updater
