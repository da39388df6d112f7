#pragma once
// Log lines must never carry credentials: a proxy or registry address may
// hold "user:password@" before its host. This hides that part in every
// address found in a text.
#include <string>
#include <string_view>

namespace mbl::http {

// "http://bob:pw@proxy:8080 failed" -> "http://***@proxy:8080 failed".
std::string redact_credentials(std::string_view text);

}  // namespace mbl::http
