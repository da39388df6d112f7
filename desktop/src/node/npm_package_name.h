#pragma once
// Package names handed to npm from outside (the server's output names the
// packages it misses) are checked first: npm would also take a path, an
// address or a Git source in that place, or an option.
#include <string_view>

namespace mbl {

// A registry package: "name" or "@scope/name", optionally followed by
// "@" and a version, a range or a tag ("express@^4.18", "@a/b@1.x").
// Names follow npm's rules for published packages (URL-safe characters,
// at most 214 of them, not starting with ".", "_" or "-"); a range holds no
// "/", ":" or "\", so it cannot stand for a path or an address.
bool is_valid_npm_package_spec(std::string_view request);

}  // namespace mbl
