#pragma once
// The machine's real npm against a tiny registry on a loopback server: each
// published package is one document and its tarball. npm keeps its cache
// and settings in the scratch folder given, never in the user's own.
#include <filesystem>
#include <string>

#include "support/fake_program.h"
#include "support/loopback_server.h"

namespace mbl::testing {

class LoopbackNpmRegistry {
 public:
  explicit LoopbackNpmRegistry(const std::filesystem::path& scratch);

  // The address to put into the npmRegistry setting.
  std::string url() const { return server.url("/"); }
  // A package whose index.js exports "tiny".
  void publish(const std::string& name, const std::string& version);
  bool asked_for(const std::string& path) const;

  LoopbackServer server;

 private:
  ScopedEnv cache_;
  ScopedEnv userconfig_;
  ScopedEnv notifier_;
};

// The launcher's own Node.js copy in `data` with the layout of the
// linux-x64 distribution, its node and npm being the machine's; each run of
// that node appends its first argument to `record`.
void place_own_node_copy(const std::filesystem::path& data, const std::filesystem::path& record);

}  // namespace mbl::testing
