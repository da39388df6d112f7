/*
 * Keeps registry keys in a vector guarded by one mutex. set and add_key find or create a key
 * through key(). open looks a key up and returns a copy of its values, and it logs every attempt
 * in opened_, which opened() returns in order.
 */
#include "support/memory_registry.h"

namespace mbl::testing {

using platform::RegRoot;

// This is a linear search, and the caller must already hold mutex_. A path with no key under that
// root appends a new empty key, so the returned reference is only good until the next append.
MemoryRegistry::Key& MemoryRegistry::key(RegRoot root, const std::string& path) {
  for (auto& k : keys_)
    if (k.root == root && platform::reg_name_equal(k.path, path)) return k;
  return keys_.emplace_back(Key{root, path, {}});
}

void MemoryRegistry::set(RegRoot root, const std::string& path, std::string name,
                         platform::RegValue value) {
  std::lock_guard hold(mutex_);
  key(root, path).values.set(std::move(name), std::move(value));
}

void MemoryRegistry::add_key(RegRoot root, const std::string& path) {
  std::lock_guard hold(mutex_);
  key(root, path);
}

std::optional<platform::RegistryKey> MemoryRegistry::open(RegRoot root,
                                                          std::string_view path) const {
  std::lock_guard hold(mutex_);
  // The attempt is logged before the lookup, so failed opens are recorded too. Any root other than
  // local_machine is logged with the HKCU prefix.
  opened_.push_back((root == RegRoot::local_machine ? "HKLM\\" : "HKCU\\") + std::string(path));
  for (const auto& k : keys_)
    if (k.root == root && platform::reg_name_equal(k.path, path)) return k.values;
  return std::nullopt;
}

std::vector<std::string> MemoryRegistry::opened() const {
  std::lock_guard hold(mutex_);
  return opened_;
}

}  // namespace mbl::testing
