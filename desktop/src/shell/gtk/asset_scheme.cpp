/*
 * Serves the embedded frontend under the app scheme. on_request refuses every view but the main
 * one and any host that is_app_page rejects. It then maps the path to an embedded asset, falling
 * back to index.html, and answers with the asset's unpacked bytes, its MIME type and the content
 * security policy. register_app_scheme installs the handler with the GtkApp as its data and marks
 * the scheme secure and CORS-enabled. Unpacked bytes stay in a cache for the life of the process.
 */
#include "shell/gtk/asset_scheme.h"

#include <libsoup/soup.h>

#include <map>
#include <string>

#include "lib/assets.h"
#include "shell/content_policy.h"
#include "shell/gtk/gtk_app.h"
#include "shell/navigation.h"
#include "utils/log.h"

namespace mbl::shell {

namespace {

// Assets are stored compressed; each is unpacked once, on first request.
GBytes* plain_bytes(const Asset& asset) {
  static std::map<const Asset*, GBytes*> cache;
  // try_emplace inserts a null slot only on the first request for an asset, so fresh tells whether
  // to unpack it now.
  auto [it, fresh] = cache.try_emplace(&asset, nullptr);
  if (fresh) {
    std::string plain = asset_bytes(asset);
    it->second = g_bytes_new(plain.data(), plain.size());
  }
  // The cache keeps its own reference forever; the returned one belongs to the caller and is
  // dropped at the end of on_request.
  return g_bytes_ref(it->second);
}

void refuse(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  // The desktop window shows third-party code: it gets none of the
  // launcher's own files.
  if (webkit_uri_scheme_request_get_web_view(request) != app->main_view()) {
    LOG_WARN(log::kShell, "refused {} to a view other than the main one",
             webkit_uri_scheme_request_get_uri(request));
    return refuse(request, "app assets are served to the launcher's own window only");
  }
  if (!is_app_page(webkit_uri_scheme_request_get_uri(request)))
    return refuse(request, "unknown app host");

  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request with no path is looked up as the root path.
  const Asset* asset = find_asset(path ? path : "/");
  // The frontend's routes are paths of its one page: a reload at /versions
  // gets the loader page again.
  if (!asset) asset = find_asset("/index.html");
  if (!asset) return refuse(request, "the embedded frontend is missing");

  GBytes* bytes = plain_bytes(*asset);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  std::string mime(asset->mime);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Every asset served, the index fallback included, carries the same policy header.
  soup_message_headers_append(headers, "Content-Security-Policy", content_security_policy().data());
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The response holds the stream and the stream holds the bytes, so the local references can go
  // right after finishing.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, GtkApp* app) {
  // The app pointer is handed to every request with no destroy notify, so the GtkApp must outlive
  // the web context.
  webkit_web_context_register_uri_scheme(context, "app", on_request, app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Module scripts need a secure, CORS-capable origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}  // namespace mbl::shell
