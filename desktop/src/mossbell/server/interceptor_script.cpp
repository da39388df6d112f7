/*
 * Builds a Node.js import hook from a fixed template, writes it into the data folder and turns its
 * path into a file URL for --import. interceptor_script fills the host markers and the prefix in
 * as escaped single-quoted JavaScript literals. The script wraps the request and get functions of
 * Node.js's http and https modules. Addresses naming the GitHub host or the raw host are prefixed,
 * while those naming the API host, and all others, pass unchanged.
 */
#include "mossbell/server/interceptor_script.h"

#include <fmt/format.h>

#include "utils/endpoints.h"
#include "utils/file_write.h"

namespace mbl {
namespace {

namespace fs = std::filesystem;

// @PROXY_URL@ and the host markers are filled in as JavaScript string
// literals (between the single quotes).
constexpr std::string_view kTemplate = R"js(// Loaded before the MossBell server by the launcher: requests to GitHub go
// through the accelerator prefix; every other address is left alone.
import http from 'node:http';
import https from 'node:https';

const PROXY_URL = '@PROXY_URL@';
const API_HOST = '@API_HOST@';
const GITHUB_HOST = '@GITHUB_HOST@';
const RAW_HOST = '@RAW_HOST@';

function rewrite(address) {
  if (typeof address !== 'string' || address === '') return address;
  if (address.includes(API_HOST)) return address;
  if (address.includes(GITHUB_HOST) || address.includes(RAW_HOST)) return `${PROXY_URL}/${address}`;
  return address;
}

// The caller's own object is never changed: a rewritten target is a copy.
function rewriteTarget(target) {
  if (typeof target === 'string') return rewrite(target);
  if (target instanceof URL) {
    const href = rewrite(target.href);
    return href === target.href ? target : new URL(href);
  }
  if (!target || typeof target !== 'object' || !('href' in target)) return target;
  const copy = { ...target };
  copy.href = rewrite(target.href);
  if (copy.href !== target.href) {
    try {
      const parsed = new URL(copy.href);
      copy.host = parsed.host;
      copy.hostname = parsed.hostname;
      copy.pathname = parsed.pathname;
      // Node.js requests the options' path, not their pathname.
      copy.path = parsed.pathname + parsed.search;
      copy.protocol = parsed.protocol;
      copy.port = parsed.port;
    } catch {
      // An address that does not parse keeps the caller's fields.
    }
  }
  return copy;
}

// A JSON body that names a GitHub address in its "url" field.
function rewriteBody(chunk) {
  if (typeof chunk !== 'string') return chunk;
  try {
    const body = JSON.parse(chunk);
    if (!body || typeof body.url !== 'string') return chunk;
    const url = rewrite(body.url);
    if (url === body.url) return chunk;
    body.url = url;
    return JSON.stringify(body);
  } catch {
    return chunk;
  }
}

function wrap(module, name, withBody) {
  const original = module[name];
  module[name] = function (target, ...rest) {
    const request = original.call(this, rewriteTarget(target), ...rest);
    if (withBody) {
      const write = request.write;
      request.write = function (chunk, ...more) {
        return write.call(this, rewriteBody(chunk), ...more);
      };
    }
    return request;
  };
}

wrap(https, 'request', true);
wrap(https, 'get', false);
wrap(http, 'request', false);
wrap(http, 'get', false);

console.log('[GitHub Proxy] URL interceptor loaded, proxy:', PROXY_URL);
)js";

// The text as it may stand between single quotes of a script.
std::string string_literal_body(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Backslash and single quote are escaped so the value cannot end the literal. CR and LF become
    // escape sequences because a raw line break may not stand inside a single-quoted literal.
    // Example: a'b becomes a\'b.
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      // Every other byte is copied as it is, UTF-8 bytes included.
      default: out += c;
    }
  }
  return out;
}

void fill(std::string& text, std::string_view marker, std::string_view value) {
  const std::string literal = string_literal_body(value);
  // The next search starts after the inserted literal, so a marker that appears inside the value
  // is not replaced again and the loop cannot run forever.
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + literal.size()))
    text.replace(at, marker.size(), literal);
}

// These are the RFC 3986 unreserved characters, which file_url copies without encoding.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string interceptor_script(std::string_view prefix) {
  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  std::string text(kTemplate);
  // In the script, the API-host test runs before the GitHub-host test, so an address containing
  // both host strings is left alone.
  fill(text, "@API_HOST@", endpoint(endpoints::kGithubApiHost));
  fill(text, "@GITHUB_HOST@", endpoint(endpoints::kGithubHost));
  fill(text, "@RAW_HOST@", endpoint(endpoints::kGithubRawHost));
  // The user's text goes in last, so no marker inside it is ever filled.
  fill(text, "@PROXY_URL@", prefix);
  return text;
}

std::expected<fs::path, std::string> write_interceptor_script(const fs::path& data_dir,
                                                              std::string_view prefix) {
  // The file name is fixed, so each write replaces the script written before.
  const fs::path path = data_dir / "github-proxy-interceptor.js";
  if (auto written = write_file_atomically(path, interceptor_script(prefix)); !written)
    return std::unexpected("Failed to create interceptor script: " + written.error().message());
  return path;
}

std::string file_url(const fs::path& path) {
  std::string out = "file://";
  for (unsigned char c : path.native()) {
    if (unreserved(c) || c == '/')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

}  // namespace mbl
