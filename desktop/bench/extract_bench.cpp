// Extracts the same archives with our extractor and with bsdtar, several
// runs each, and prints the ratio of the median times. Needs bsdtar on the
// search path. Usage: extract_bench [runs]
#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "utils/archive/extract.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A tree shaped like a Node.js distribution: many small files in nested
// folders and a few large ones, with content that compresses moderately.
void write_archive(const fs::path& file, bool zip) {
  struct archive* a = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
  }
  if (archive_write_open_filename(a, file.c_str()) != ARCHIVE_OK) throw std::runtime_error("open");
  // The generator starts from a fixed seed inside each call, so the zip and the tar.gz hold
  // identical names and bytes.
  std::uint32_t x = 12345;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (int i = 0; i < 4000; ++i) {
    // Entries 0, 400, …, 3600 (ten of them) are 4 MiB each. The rest take 200 to 12,199 bytes.
    const std::size_t size = i % 400 == 0 ? 4u << 20 : 200 + next() % 12000;
    std::string data(size, '\0');
    // Each byte is one of the 18 characters of the literal, picked by the same generator.
    for (std::size_t k = 0; k < size; ++k) data[k] = "abcdefgh ijklmnop\n"[next() % 18];
    // Spreads the files over 97 package folders with up to 13 subfolders each, so extraction
    // creates many nested directories.
    const auto name = fmt::format("node-v22/lib/node_modules/pkg{}/dir{}/file{}.js", i % 97, i % 13, i);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(size));
    if (archive_write_header(a, e) != ARCHIVE_OK ||
        archive_write_data(a, data.data(), size) != static_cast<la_ssize_t>(size))
      throw std::runtime_error("write");
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double run_ours(const fs::path& archive, const fs::path& target) {
  const auto start = Clock::now();
  auto n = mbl::archive::extract_archive(archive, target);
  // The clock stops before the result is checked, so only the extraction is timed. A failure still
  // ends the benchmark with the extractor's error text.
  const double t = seconds_since(start);
  if (!n) throw std::runtime_error("our extraction failed: " + n.error());
  return t;
}

double run_bsdtar(const fs::path& archive, const fs::path& target) {
  // Created before the clock starts: bsdtar -C expects an existing folder, and folder creation
  // stays out of the timing.
  fs::create_directories(target);
  const auto start = Clock::now();
  // The time covers the fork, the exec and bsdtar's whole run. A child whose exec fails exits with
  // 127, which the check below reports as a failure.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("bsdtar", "bsdtar", "-xf", archive.c_str(), "-C", target.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double t = seconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("bsdtar failed (is it installed?)");
  return t;
}

// Takes the samples by value so sorting leaves the caller's vector alone. For an even count it
// returns the upper middle value, e.g. index 2 of 4. runs is at least 1, so v is never empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // No argument gives 5 runs. A zero, negative or non-numeric argument gives 1.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string pattern = (fs::temp_directory_path() / "extract-bench-XXXXXX").string();
  // mkdtemp overwrites the XXXXXX in place, so it needs the string's writable buffer. On failure
  // nothing has been written yet.
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path work = pattern;
  int rc = 0;
  try {
    for (const bool zip : {true, false}) {
      const auto archive = work / (zip ? "bench.zip" : "bench.tar.gz");
      write_archive(archive, zip);
      std::vector<double> ours, theirs;
      // Each run extracts into fresh folders that are deleted afterwards, so every extraction
      // starts on an empty target and the disk does not fill.
      for (int i = 0; i < runs; ++i) {
        const auto a = work / fmt::format("ours{}", i);
        const auto b = work / fmt::format("bsdtar{}", i);
        ours.push_back(run_ours(archive, a));
        theirs.push_back(run_bsdtar(archive, b));
        fs::remove_all(a);
        fs::remove_all(b);
      }
      // A ratio above 1 means our extractor was slower than bsdtar.
      fmt::print("{:7} {:6.1f} MiB, {} runs: ours {:.3f} s, bsdtar {:.3f} s (medians), ratio ours/bsdtar {:.2f}\n",
                 zip ? "zip" : "tar.gz", static_cast<double>(fs::file_size(archive)) / 1048576.0, runs,
                 median(ours), median(theirs), median(ours) / median(theirs));
    }
  } catch (const std::exception& e) {
    fmt::print(stderr, "extract_bench: {}\n", e.what());
    rc = 1;
  }
  // Also reached after a failure, because the exception is caught above, so the work folder is
  // removed either way.
  fs::remove_all(work);
  return rc;
}
