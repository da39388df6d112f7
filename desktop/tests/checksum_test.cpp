// SHA-256 of downloaded archives and the lines of a SHASUMS256.txt.
#include "installer/checksum.h"

#include "support/runtime_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace mbl;
using mbl::testing::TempDir;
using mbl::testing::write_file;

// sha256_file returns the lower-case hex digest, or an empty optional when the file cannot be
// opened.
TEST(Checksum, FileDigestMatchesKnownValues) {
  TempDir dir;
  struct Case {
    std::string content, digest;
  };
  // The first two are the well-known SHA-256 digests of the empty text and "abc".
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Read in several pieces: the same digest as the whole text hashed at once.
      {std::string(200001, 'a'), mbl::testing::sha256_hex(std::string(200001, 'a'))},
  };
  for (const auto& c : cases) {
    write_file(dir / "f", c.content);
    EXPECT_EQ(sha256_file(dir / "f"), c.digest) << c.content.size();
  }
  // A missing file gives no value rather than any digest.
  EXPECT_FALSE(sha256_file(dir / "missing"));
}

// A list line matches only when it has exactly 64 hex digits, then a blank, then an optional "*",
// then exactly the archive's name.
TEST(Checksum, LineOfTheArchiveInTheList) {
  // 64 hex digits is the length of a SHA-256 digest.
  const std::string a(64, 'a'), b(64, 'b'), upper(64, 'C');
  const std::string name = "node-v22.12.0-linux-x64.tar.xz";
  struct Case {
    const char* what;
    std::string list;
    std::optional<std::string> digest;
  };
  // The digest comes back lower-cased, a \r before the line break is ignored, and a last line
  // without a break still counts.
  const Case cases[] = {
      {"two blanks", a + "  other.tar.gz\n" + b + "  " + name + "\n", b},
      {"binary-mode star", b + " *" + name + "\n", b},
      {"Windows line ends, no final line break", a + "  x\r\n" + b + "  " + name + "\r\n", b},
      {"upper-case digits come back lower-cased", upper + "  " + name, std::string(64, 'c')},
      {"a longer name is another file", b + "  " + name + ".asc\n", std::nullopt},
      {"a name that ends like it is another file", b + "  x" + name + "\n", std::nullopt},
      {"short digest", std::string(63, 'b') + "  " + name + "\n", std::nullopt},
      {"no blank after the digest", b + name + "\n", std::nullopt},
      {"not hex", std::string(64, 'g') + "  " + name + "\n", std::nullopt},
      {"empty list", "", std::nullopt},
  };
  // Each case is labelled by its what text.
  for (const auto& c : cases) EXPECT_EQ(checksum_for(c.list, name), c.digest) << c.what;
}
