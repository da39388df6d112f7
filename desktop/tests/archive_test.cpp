/*
 * Tests archive extraction into a fixed target folder: first the name and link-target checks on
 * their own, then whole zip and tar archives that the fixtures build in memory and write into a
 * temporary folder. Each Extract test gets a fresh TempDir, a target two levels below it and a
 * umask of 022. That makes expected modes exact and lets a test check the files beside the target.
 * The tree helper turns a folder into a set of relative paths, so a test can assert both what was
 * extracted and that nothing else, such as a staging folder, remains.
 */
#include "utils/archive/entry_path.h"
#include "utils/archive/extract.h"

#include "support/archive_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

using namespace mbl;
using mbl::testing::make_tar;
using mbl::testing::make_zip;
using mbl::testing::read_file;
using mbl::testing::TarFilter;
using mbl::testing::TarItem;
using mbl::testing::TempDir;
using mbl::testing::write_file;
using mbl::testing::ZipItem;
namespace fs = std::filesystem;

namespace {

using Method = ZipItem::Method;
using Type = TarItem::Type;

// Every path below `root`, relative, with "/" after folders.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // Lexically: fs::relative would resolve a link to where it points.
    auto rel = it->path().lexically_relative(root).string();
    // is_directory follows links, so without the second check a link to a folder would get a
    // trailing slash; the iterator does not descend into such links by default, so they stay
    // listed as plain names.
    if (it->is_directory() && !it->is_symlink()) rel += "/";
    out.insert(rel);
  }
  return out;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type; lstat reads a
  // link's own mode, not its target's.
  return st.st_mode & 07777;
}

class Extract : public ::testing::Test {
 protected:
  TempDir dir;
  // Two levels below the TempDir, so data/ can be listed to prove that no staging folder or
  // escaped file appears beside node/.
  fs::path target = dir / "data" / "node";
  // A fixed umask makes the expected modes exact: 0666 becomes 0644 and 0777 becomes 0755.
  void SetUp() override { ::umask(022); }

  // The archive is written under the TempDir, outside the target; the default name is a.zip, and
  // tar tests pass names such as n.tar.gz.
  fs::path archive(const std::string& bytes, const std::string& name = "a.zip") {
    const auto p = dir / name;
    write_file(p, bytes);
    return p;
  }
};

}  // namespace

// Accepted names come back with '/' as separator, '.' and empty segments removed and no trailing
// slash, so './' becomes the empty path; '..' is refused only as a whole segment, never inside a
// name such as name..with.dots.
TEST(EntryPath, NamesAreCheckedWithBothSeparators) {
  const std::pair<const char*, const char*> accepted[] = {
      {"a/b/c.txt", "a/b/c.txt"},   {"a\\b\\c.txt", "a/b/c.txt"}, {"./a//b/", "a/b"},
      {"dir/", "dir"},              {"./", ""},                   {"name..with.dots", "name..with.dots"},
      {"a/b\\c", "a/b/c"},
  };
  for (const auto& [raw, rel] : accepted) EXPECT_EQ(archive::safe_entry_path(raw).value_or("REFUSED"), rel) << raw;

  const std::pair<std::string, const char*> refused[] = {
      {"../x", "'..' segment"},     {"..\\x", "'..' segment"},   {"a/../../x", "'..' segment"},
      {"a/b/..", "'..' segment"},   {"a\\..\\x", "'..' segment"}, {"/etc/passwd", "absolute path"},
      {"\\x", "absolute path"},     {"C:/x", "drive letter"},    {"c:x", "drive letter"},
      {std::string("a\0b", 3), "NUL in name"},
  };
  // Each refused name yields its reason as the error text, the same wording the extraction errors
  // below contain.
  for (const auto& [raw, reason] : refused) EXPECT_EQ(archive::safe_entry_path(raw).error(), reason) << raw;
}

TEST(EntryPath, LinkTargetsStayInsideTheFolder) {
  struct Case {
    const char* link;
    const char* target;
    std::size_t root_depth;
    bool ok;
  };
  // root_depth counts leading folders removed from the link's own path before its target is
  // resolved. For top/bin/npm with depth 1 the link lands at bin/npm, so ../lib stays inside;
  // bin/npm with depth 1 lands at npm at the top, where the same ../lib climbs out. A '..' after a
  // normal segment, as in b/../c, is refused because b could be a link; absolute, drive-letter and
  // empty targets are refused too.
  const Case cases[] = {
      {"bin/npm", "../lib/node_modules/npm/bin/npm-cli.js", 0, true},
      {"top/bin/npm", "../lib/npm-cli.js", 1, true},
      {"bin/npm", "../lib/npm-cli.js", 1, false},  // the stripped folder is no room to climb into
      {"a", "b/c", 0, true},
      {"a", ".", 0, true},
      {"a", "..", 0, false},
      {"x/y/z", "../../../etc", 0, false},
      {"a", "b/../../etc", 0, false},
      {"a", "b/../c", 0, false},  // b may itself be a link
      {"a", "/etc/passwd", 0, false},
      {"a", "C:\\Windows", 0, false},
      {"a", "", 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(archive::check_link_target(c.link, c.target, c.root_depth).has_value(), c.ok)
        << c.link << " -> " << c.target;
}

TEST_F(Extract, ZipEntriesOfEveryMethodArriveWhole) {
  std::string big(300'000, '\0');
  // Repeats the eight letters and adds i/9973, so the content shifts every 9973 bytes instead of
  // repeating one 8-byte pattern; for example i = 9973 gives index 5, 'e', plus 1, which is 'f'.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>("mossbell"[i % 8] + i / 9973);
  const std::vector<ZipItem> items = {
      {"pkg/stored.txt", "stored", Method::store},
      {"pkg/deflated.bin", big, Method::deflate},
      {"pkg/bzip2.bin", big, Method::bzip2},
      {"pkg/lzma.bin", big, Method::lzma},
      {"pkg/zstd.bin", big, Method::zstd},
      {"pkg/empty/", ""},
  };
  // The count includes the folder entry, so six items give six.
  auto n = archive::extract_archive(archive(make_zip(items)), target);
  ASSERT_TRUE(n.has_value()) << n.error();
  EXPECT_EQ(*n, items.size());
  EXPECT_EQ(read_file(target / "pkg/stored.txt"), "stored");
  for (const char* name : {"deflated.bin", "bzip2.bin", "lzma.bin", "zstd.bin"})
    EXPECT_TRUE(read_file(target / "pkg" / name) == big) << name;
  // A folder entry with no files below it is still created.
  EXPECT_TRUE(fs::is_directory(target / "pkg/empty"));
}

TEST_F(Extract, EachZipEntryKeepsItsOwnNameWhateverTheDirectoryOrder) {
  const std::vector<ZipItem> items = {
      {"first.txt", "one"}, {"caf\x82.txt", "two", Method::store}, {"third/x.txt", "three"}};
  // Both passes extract into the same target, which is replaced each time; the second builds the
  // zip with reversed set, so each name must still pair with its own content when the entries are
  // listed in the other order.
  for (const bool reversed : {false, true}) {
    auto n = archive::extract_archive(archive(make_zip(items, reversed)), target);
    ASSERT_TRUE(n.has_value()) << n.error();
    EXPECT_EQ(read_file(target / "first.txt"), "one") << reversed;
    EXPECT_EQ(read_file(target / "café.txt"), "two") << reversed;
    EXPECT_EQ(read_file(target / "third/x.txt"), "three") << reversed;
  }
}

TEST_F(Extract, ZipNamesAreReadPerEntryAsUtf8OrCp437) {
  // The fourth field marks a name as UTF-8; the unmarked name is read as CP437 and the backslash
  // name is split into folders, as the expected paths below show.
  const std::vector<ZipItem> items = {
      {"caf\x82/r\x82sum\x82.txt", "cp437", Method::store, false},
      {"\xe6\x95\xb0\xe6\x8d\xae/\xe8\xaf\xb4\xe6\x98\x8e.txt", "utf8", Method::store, true},
      {"win\\style\\path.txt", "backslashes", Method::store},
  };
  auto n = archive::extract_archive(archive(make_zip(items)), target);
  ASSERT_TRUE(n.has_value()) << n.error();
  EXPECT_EQ(read_file(target / "café/résumé.txt"), "cp437");
  EXPECT_EQ(read_file(target / "数据/说明.txt"), "utf8");
  EXPECT_EQ(read_file(target / "win/style/path.txt"), "backslashes");
}

TEST_F(Extract, TarballsKeepLinksInsideAndModesUnderTheUmask) {
  // One top folder holds everything, so strip_if_single removes it; the hard link names its target
  // by its path inside the archive, top folder included, and must still meet the stripped file.
  const std::vector<TarItem> items = {
      {"node-v22/", Type::dir, "", "", 0755},
      {"node-v22/lib/node_modules/npm/bin/npm-cli.js", Type::file, "cli", "", 0755},
      {"node-v22/bin/node", Type::file, "ELF", "", 04755},
      {"node-v22/bin/npm", Type::symlink, "", "../lib/node_modules/npm/bin/npm-cli.js"},
      {"node-v22/share/doc.txt", Type::file, "doc", "", 0666},
      {"node-v22/share/same.txt", Type::hardlink, "", "node-v22/share/doc.txt"},
      {"node-v22/private/", Type::dir, "", "", 02750},
  };
  // Both compression filters run against the same target, which each extraction replaces.
  for (const auto filter : {TarFilter::gzip, TarFilter::xz}) {
    const auto file = archive(make_tar(items, filter), filter == TarFilter::gzip ? "n.tar.gz" : "n.tar.xz");
    archive::ExtractOptions options;
    options.top_folder = archive::TopFolder::strip_if_single;
    auto n = archive::extract_archive(file, target, options);
    ASSERT_TRUE(n.has_value()) << n.error();
    // Reading through the symlink reaches the file under lib, which shows its relative target
    // resolves inside the target.
    EXPECT_EQ(read_file(target / "bin/npm"), "cli");
    EXPECT_EQ(fs::read_symlink(target / "bin/npm"), "../lib/node_modules/npm/bin/npm-cli.js");
    EXPECT_EQ(mode_of(target / "bin/node"), 0755u) << "setuid is dropped";
    EXPECT_EQ(mode_of(target / "share/doc.txt"), 0644u) << "masked by the umask";
    EXPECT_EQ(mode_of(target / "private"), 0750u) << "setgid is dropped";
    EXPECT_TRUE(fs::equivalent(target / "share/doc.txt", target / "share/same.txt"));
    EXPECT_FALSE(fs::exists(target / "node-v22"));
  }
}

TEST_F(Extract, OnlyASingleTopFolderIsStripped) {
  struct Case {
    const char* name;
    std::vector<ZipItem> items;
    std::set<std::string> expected;
  };
  // Stripping happens only when every entry lies under one folder: files at the top keep their
  // paths, and a lone file is not treated as a folder. The tree lists src/ even though no entry
  // names it, since extraction creates the parent.
  const Case cases[] = {
      {"one top folder",
       {{"repo-abc/", ""}, {"repo-abc/package.json", "{}"}, {"repo-abc/src/server.js", "js"}},
       {"package.json", "src/", "src/server.js"}},
      {"files at the top",
       {{"package.json", "{}"}, {"src/server.js", "js"}},
       {"package.json", "src/", "src/server.js"}},
      {"a single file", {{"only.txt", "x"}}, {"only.txt"}},
  };
  for (const auto& c : cases) {
    archive::ExtractOptions options;
    options.top_folder = archive::TopFolder::strip_if_single;
    auto n = archive::extract_archive(archive(make_zip(c.items)), target, options);
    ASSERT_TRUE(n.has_value()) << c.name << ": " << n.error();
    EXPECT_EQ(tree(target), c.expected) << c.name;
  }
}

TEST_F(Extract, AnExistingTargetIsReplacedWhole) {
  write_file(target / "old-version.txt", "old");
  // The zip holds only new.txt; the old file must vanish because the target is replaced, not
  // merged.
  auto n = archive::extract_archive(archive(make_zip({{"new.txt", "new"}})), target);
  ASSERT_TRUE(n.has_value()) << n.error();
  EXPECT_EQ(tree(target), std::set<std::string>{"new.txt"});
  EXPECT_EQ(tree(target.parent_path()), (std::set<std::string>{"node/", "node/new.txt"}))
      << "no staging folder is left beside the target";
}

TEST_F(Extract, ProgressCountsEveryEntryAndCancelLeavesTheTargetAlone) {
  std::vector<ZipItem> zip_items;
  std::vector<TarItem> tar_items;
  // Twenty-five entries named f0.txt to f24.txt, so each reported path can be checked against its
  // index.
  for (int i = 0; i < 25; ++i) {
    zip_items.push_back({"f" + std::to_string(i) + ".txt", "x"});
    tar_items.push_back({"f" + std::to_string(i) + ".txt", Type::file, "x"});
  }
  struct Case {
    const char* name;
    fs::path file;
    bool count;
    std::optional<std::size_t> total;
  };
  // A zip reports its total of 25 even with count_entries off; a tar reports a total only when
  // count_entries is on, and nullopt otherwise.
  const Case cases[] = {
      {"zip", archive(make_zip(zip_items), "p.zip"), false, 25},
      {"tar counted", archive(make_tar(tar_items, TarFilter::gzip), "p.tar.gz"), true, 25},
      {"tar uncounted", archive(make_tar(tar_items, TarFilter::gzip), "p.tar.gz"), false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::size_t> indexes;
    archive::ExtractOptions options;
    options.count_entries = c.count;
    options.on_entry = [&](const archive::EntryProgress& p) {
      indexes.push_back(p.index);
      EXPECT_EQ(p.total, c.total);
      EXPECT_EQ(p.path, "f" + std::to_string(p.index) + ".txt");
    };
    auto n = archive::extract_archive(c.file, target, options);
    ASSERT_TRUE(n.has_value()) << n.error();
    ASSERT_EQ(indexes.size(), 25u);
    EXPECT_EQ(indexes.front(), 0u);
    EXPECT_EQ(indexes.back(), 24u);

    // keep.txt is added after the full extraction, so finding it after the cancelled run shows the
    // target was not replaced.
    write_file(target / "keep.txt", "before");
    std::vector<std::size_t> asked;
    options.on_entry = nullptr;
    // Returning true at index 20 stops the run; indexes 0 to 20 are asked, which makes 21 calls.
    options.cancelled = [&](std::size_t i) {
      asked.push_back(i);
      return i == 20;
    };
    auto cancelled = archive::extract_archive(c.file, target, options);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error(), archive::kExtractionCancelled);
    EXPECT_EQ(asked.size(), 21u);
    EXPECT_TRUE(tree(target).contains("keep.txt")) << "the earlier content stays";
    // data/ holds node/ plus everything below it, so its count must be exactly one more than the
    // target's.
    EXPECT_EQ(tree(target.parent_path()).size(), 1 + tree(target).size()) << "no staging folder left";
  }
}

TEST_F(Extract, HostileArchivesFailClearlyAndChangeNothing) {
  const std::string good(5000, 'g');
  std::string truncated_zip = make_zip({{"a.txt", good, Method::deflate}, {"b.txt", good, Method::deflate}});
  // Cutting the bytes in half leaves a zip missing its later data and an xz stream that ends
  // early.
  truncated_zip.resize(truncated_zip.size() / 2);
  std::string truncated_tar = make_tar({{"a.txt", Type::file, std::string(200'000, 'x')}}, TarFilter::xz);
  truncated_tar.resize(truncated_tar.size() / 2);
  std::string nul_name = make_zip({{"evil.txtX.png", "x", Method::store}});
  // Every copy of the name in the zip bytes is found; the X at offset 8 becomes NUL, giving
  // evil.txt, a NUL, then .png.
  for (std::size_t at = nul_name.find("evil.txtX"); at != std::string::npos; at = nul_name.find("evil.txtX", at))
    nul_name[at + 8] = '\0';

  struct Case {
    const char* name;
    std::string bytes;
    const char* file;
    const char* error_part;
  };
  // error_part is a substring of the message, not the whole of it; the dot-dot case shows the
  // offending name is quoted before the reason. A zip item whose fifth field carries S_IFLNK is a
  // link whose content is its target.
  const Case cases[] = {
      {"dot-dot", make_zip({{"ok.txt", "fine"}, {"../x", "evil"}}), "a.zip", "\"../x\": '..' segment"},
      {"dot-dot backslash", make_zip({{"..\\x", "evil"}}), "a.zip", "'..' segment"},
      {"deep dot-dot", make_tar({{"a/../../x", Type::file, "evil"}}, TarFilter::gzip), "a.tgz", "'..' segment"},
      {"absolute", make_tar({{"/tmp/x", Type::file, "evil"}}, TarFilter::gzip), "a.tgz", "absolute path"},
      {"drive letter", make_zip({{"C:\\x.txt", "evil"}}), "a.zip", "drive letter"},
      {"NUL in name", nul_name, "a.zip", "NUL in name"},
      {"symlink out", make_tar({{"link", Type::symlink, "", "../outside"}}, TarFilter::gzip), "a.tgz",
       "link target leaves the target folder"},
      {"symlink absolute", make_zip({{"link", "/etc", Method::store, false, S_IFLNK | 0777}}), "a.zip",
       "absolute path in link target"},
      {"symlink through symlink",
       make_tar({{"a", Type::symlink, "", "."}, {"b", Type::symlink, "", "a/../.."}}, TarFilter::gzip), "a.tgz",
       "link target leaves the target folder"},
      {"write through a link",
       make_tar({{"sub/", Type::dir}, {"d", Type::symlink, "", "sub"}, {"d/file", Type::file, "x"}}, TarFilter::gzip),
       "a.tgz", "it is a link or a file"},
      {"hard link out", make_tar({{"h", Type::hardlink, "", "../../etc/passwd"}}, TarFilter::gzip), "a.tgz",
       "hard link to no file extracted before it"},
      {"hard link to a link",
       make_tar({{"s", Type::symlink, "", "x"}, {"h", Type::hardlink, "", "s"}}, TarFilter::gzip), "a.tgz",
       "hard link to no file extracted before it"},
      {"fifo", make_tar({{"pipe", Type::fifo}}, TarFilter::gzip), "a.tgz", "device, FIFO or socket"},
      {"device", make_tar({{"null", Type::char_device}}, TarFilter::xz), "a.txz", "device, FIFO or socket"},
      {"duplicate", make_zip({{"a.txt", "1"}, {"a.txt", "2"}}), "a.zip", "duplicate entry"},
      {"bad CRC", make_zip({{"ok.txt", "fine"}, {"bad.txt", good, Method::deflate, false, {}, true}}), "a.zip",
       "cannot read bad.txt"},
      {"truncated zip", truncated_zip, "a.zip", "cannot read archive"},
      {"truncated tar", truncated_tar, "a.txz", "archive: "},
      {"not an archive", "just some text", "a.zip", "cannot "},
  };
  const auto outside = dir / "data";
  // Written once before all cases; every failed extraction must leave this file and nothing else
  // in data/.
  write_file(target / "keep.txt", "before");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto n = archive::extract_archive(archive(c.bytes, c.file), target);
    ASSERT_FALSE(n.has_value());
    EXPECT_NE(n.error().find(c.error_part), std::string::npos) << n.error();
    EXPECT_EQ(tree(outside), (std::set<std::string>{"node/", "node/keep.txt"}));
    EXPECT_EQ(read_file(target / "keep.txt"), "before");
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_FALSE(fs::exists(dir / "outside"));
  }
}

TEST_F(Extract, DroppingTheFirstPartSkipsWhatHasNothingBelowIt) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* file;
    std::set<std::string> expected;
    std::vector<std::string> reported;  // paths given to on_entry, in order
  };
  // drop_first_part removes the first segment of every path, shared folder or not: an entry with
  // nothing below that segment, such as README.md or the repo-abc/ folder entry, is skipped and
  // not reported, and with no top folder package.json is lost. Hard link targets are mapped the
  // same way, so repo/bin/real becomes bin/real.
  const Case cases[] = {
      {"a file beside the top folder",
       make_zip({{"README.md", "stray"}, {"repo-abc/", ""}, {"repo-abc/server.js", "js"}, {"repo-abc/src/a.js", "a"}}),
       "a.zip", {"server.js", "src/", "src/a.js"}, {"server.js", "src/a.js"}},
      {"no top folder: the first level is lost",
       make_zip({{"package.json", "{}"}, {"src/server.js", "js"}}), "a.zip", {"server.js"}, {"server.js"}},
      {"links land where their entries land",
       make_tar({{"repo/bin/real", Type::file, "r"},
                 {"repo/bin/soft", Type::symlink, "", "real"},
                 {"repo/hard", Type::hardlink, "", "repo/bin/real"}},
                TarFilter::gzip),
       "a.tgz", {"bin/", "bin/real", "bin/soft", "hard"}, {"bin/real", "bin/soft", "hard"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> reported;
    archive::ExtractOptions options;
    options.top_folder = archive::TopFolder::drop_first_part;
    options.on_entry = [&](const archive::EntryProgress& p) { reported.emplace_back(p.path); };
    auto n = archive::extract_archive(archive(c.bytes, c.file), target, options);
    ASSERT_TRUE(n.has_value()) << n.error();
    EXPECT_EQ(tree(target), c.expected);
    EXPECT_EQ(reported, c.reported);
  }
  // Checked on the last case's output, which stays in the target after the loop.
  EXPECT_TRUE(fs::equivalent(target / "hard", target / "bin/real"));
  // The soft link was written as a regular file, as the next test shows for every link.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target / "bin/soft")));
}

TEST_F(Extract, DroppingTheFirstPartTurnsEveryLinkIntoAFileHoldingItsTarget) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* file;
    std::string target;
    unsigned mode;  // under the umask 022
  };
  // Written as files, even targets that would leave the folder are harmless text.
  const Case cases[] = {
      {"zip link beside its target", make_zip({{"r/", ""}, {"r/lib/real.js", "js"},
                                               {"r/link", "lib/real.js", Method::store, false, S_IFLNK | 0777}}),
       "a.zip", "lib/real.js", 0755},
      {"zip link to an absolute path", make_zip({{"r/link", "/etc/passwd", Method::deflate, false, S_IFLNK | 0777}}),
       "a.zip", "/etc/passwd", 0755},
      {"zip link out of the folder", make_zip({{"r/link", "..\\..\\x", Method::store, false, S_IFLNK | 0700}}),
       "a.zip", "..\\..\\x", 0700},
      // Inside the top folder the link would stay in the archive, but the
      // top folder is gone: as a link it would point beside the target.
      {"tar link to the top folder's sibling", make_tar({{"repo/link", Type::symlink, "", "../x"}}, TarFilter::gzip),
       "a.tgz", "../x", 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    archive::ExtractOptions options;
    options.top_folder = archive::TopFolder::drop_first_part;
    auto n = archive::extract_archive(archive(c.bytes, c.file), target, options);
    ASSERT_TRUE(n.has_value()) << n.error();
    // symlink_status does not follow links, so this proves a regular file, not a link, stands at
    // target/link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target / "link")));
    EXPECT_EQ(read_file(target / "link"), c.target);
    // The file keeps the link's permission bits under the umask: 0777 gives 0755, 0700 stays 0700,
    // and the tar link, given no mode, gives 0644.
    EXPECT_EQ(mode_of(target / "link"), c.mode);
  }
}

TEST_F(Extract, DroppingTheFirstPartStillRefusesWhatLeavesTheTarget) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* file;
    const char* error_part;
  };
  // Dropping the first part does not bypass the other checks: repo/../x is still refused, and
  // a/x.txt and b/x.txt both become x.txt, which counts as a duplicate.
  const Case cases[] = {
      {"dot-dot below the top folder", make_zip({{"repo/ok.txt", "fine"}, {"repo/../x", "evil"}}), "a.zip",
       "'..' segment"},
      {"two top folders with one file", make_zip({{"a/x.txt", "1"}, {"b/x.txt", "2"}}), "a.zip", "duplicate entry"},
  };
  write_file(target / "keep.txt", "before");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    archive::ExtractOptions options;
    options.top_folder = archive::TopFolder::drop_first_part;
    auto n = archive::extract_archive(archive(c.bytes, c.file), target, options);
    ASSERT_FALSE(n.has_value());
    EXPECT_NE(n.error().find(c.error_part), std::string::npos) << n.error();
    // A refused archive leaves data/ with only the keep.txt written before the loop.
    EXPECT_EQ(tree(dir / "data"), (std::set<std::string>{"node/", "node/keep.txt"}));
  }
}
