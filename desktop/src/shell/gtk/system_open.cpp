/*
 * Opens an address or an absolute path with the desktop's default handler through GIO. A failure
 * comes back as text naming the input.
 */
#include "shell/gtk/system_open.h"

#include <gio/gio.h>

namespace mbl::shell {

std::expected<void, std::string> open_with_system(const std::string& url_or_path) {
  std::string uri = url_or_path;
  // Only a leading slash marks a path. A relative path or an empty string is passed on unchanged
  // as a URI.
  if (!url_or_path.empty() && url_or_path.front() == '/') {
    gchar* file_uri = g_filename_to_uri(url_or_path.c_str(), nullptr, nullptr);
    if (!file_uri) return std::unexpected("not a usable path: " + url_or_path);
    uri = file_uri;
    g_free(file_uri);
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "no handler";
    g_clear_error(&error);
    return std::unexpected("failed to open " + url_or_path + ": " + text);
  }
  return {};
}

}  // namespace mbl::shell
