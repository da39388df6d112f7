/*
 * TempDir makes a unique folder with mkdtemp under the system temporary path. On destruction it
 * adds owner permissions throughout the tree so that remove_all can delete everything. The free
 * functions read or write whole files and list a folder's names.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>

namespace mbl::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mossbell-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside pattern's own buffer, so afterwards the string holds the
  // created path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  // Missing parent folders are created first, and an existing file is truncated. A failed write
  // throws.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
  // A missing file yields an empty string rather than an error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> entries_of(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  // Sorting makes the result independent of directory order.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace mbl::testing
