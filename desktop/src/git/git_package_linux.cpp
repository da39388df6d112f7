#include "git/git_install.h"

namespace mbl {

// MinGit is a Windows program; no portable Git exists for this system, so
// the user installs git with the system's package manager instead.
GitPackage shipped_git_package() {
  return {"MinGit", "2.53.0.2", "MinGit-2.53.0.2-64-bit.zip", {}, {}, "cmd/git"};
}

}  // namespace mbl
