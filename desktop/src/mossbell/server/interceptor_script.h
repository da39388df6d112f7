#pragma once
// The import hook that a Node.js of 18.19 or newer loads before the server:
// it sends the server's own GitHub requests (through Node.js's http and
// https modules) to the accelerator prefix and leaves every other address
// alone.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace mbl {

// How the script's first console line begins. That line names the
// accelerator prefix, which may be a loopback address (a local proxy): it
// must not be taken for the server's own address.
inline constexpr std::string_view kInterceptorLoadedText = "[GitHub Proxy] URL interceptor loaded, proxy:";

// The script's text for `prefix` (taken without its trailing "/").
std::string interceptor_script(std::string_view prefix);

// Writes data/github-proxy-interceptor.js whole and gives its path, or
// "Failed to create interceptor script: {}".
std::expected<std::filesystem::path, std::string> write_interceptor_script(
    const std::filesystem::path& data_dir, std::string_view prefix);

// The file URL of a path for "--import": every byte but the unreserved
// characters and "/" percent-encoded, so that blanks, "#", "%" or non-ASCII
// names reach Node.js unchanged.
std::string file_url(const std::filesystem::path& path);

}  // namespace mbl
