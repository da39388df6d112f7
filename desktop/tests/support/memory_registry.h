#pragma once
// An in-memory registry for tests; it also records which keys were opened.
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace mbl::testing {

class MemoryRegistry : public platform::Registry {
 public:
  // Creates the key (if needed) and sets one of its values.
  void set(platform::RegRoot root, const std::string& path, std::string name,
           platform::RegValue value);
  // Creates an empty key.
  void add_key(platform::RegRoot root, const std::string& path);

  std::optional<platform::RegistryKey> open(platform::RegRoot root,
                                            std::string_view path) const override;

  // "HKLM\<path>" / "HKCU\<path>" of every open, found or not, in order.
  std::vector<std::string> opened() const;

 private:
  struct Key {
    platform::RegRoot root;
    std::string path;
    platform::RegistryKey values;
  };
  Key& key(platform::RegRoot root, const std::string& path);

  std::vector<Key> keys_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> opened_;
};

}  // namespace mbl::testing
