#include "node/npm_package_name.h"

namespace mbl {
namespace {

constexpr std::size_t kMaxNameLength = 214;

bool ascii_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool name_char(unsigned char c) {
  return ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// One part of a name: a scope without its "@", or the package's own name.
bool valid_part(std::string_view part) {
  // A leading "-" would read as an option to any program that gets the name.
  if (part.empty() || part.front() == '.' || part.front() == '_' || part.front() == '-') return false;
  for (unsigned char c : part)
    if (!name_char(c)) return false;
  return true;
}

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  if (name == "node_modules" || name == "favicon.ico") return false;
  if (name.front() != '@') return valid_part(name);
  const auto slash = name.find('/');
  if (slash == std::string_view::npos) return false;
  return valid_part(name.substr(1, slash - 1)) && valid_part(name.substr(slash + 1));
}

bool range_char(unsigned char c) {
  return ascii_alnum(c) || c == '.' || c == '-' || c == '+' || c == '_' || c == '^' || c == '~' ||
         c == '<' || c == '>' || c == '=' || c == '|' || c == '*' || c == ' ';
}

bool valid_range(std::string_view range) {
  if (range.empty() || range.front() == ' ' || range.back() == ' ') return false;
  for (unsigned char c : range)
    if (!range_char(c)) return false;
  return true;
}

}  // namespace

bool is_valid_npm_package_spec(std::string_view request) {
  // The version part starts at the first "@" after the name's own start
  // (a scope's "@" is the first character).
  const auto at = request.find('@', 1);
  if (at == std::string_view::npos) return valid_name(request);
  return valid_name(request.substr(0, at)) && valid_range(request.substr(at + 1));
}

}  // namespace mbl
