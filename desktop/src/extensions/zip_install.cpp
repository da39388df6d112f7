/*
 * Installs a ZIP extension on a blocking worker and then runs an optional Git step on the
 * coroutine. unpack reads the archive three times: for the manifest, which decides between
 * official and third-party placement; for the top folder, which names the extension folder; and
 * for extraction. Extraction goes through directory descriptors opened with O_NOFOLLOW, so links
 * inside the target are not followed. finish unwraps both error layers, and the Git step's outcome
 * is only logged, so it never fails an install.
 */
#include "extensions/zip_install.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "async/runtime.h"
#include "config/settings_store.h"
#include "extensions/extension_folders.h"
#include "extensions/git_hosts.h"
#include "extensions/git_install_log.h"
#include "extensions/git_repair.h"
#include "extensions/zip_entries.h"
#include "extensions/zip_entry_paths.h"
#include "extensions/zip_verify.h"
#include "types/manifest.h"
#include "utils/file_write.h"
#include "utils/log.h"
#include "utils/data_layout.h"
#include "utils/white_space.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

enum class Source { path, bytes };

// What the unpacking hands to the Git step.
struct Unpacked {
  std::string name;
  bool repair = false;  // not one of MossBell's own extensions
  std::string dir;
};

std::string errno_text(int err) { return std::error_code(err, std::system_category()).message(); }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // Swapping hands the old descriptor to `other`, whose destructor closes it; in
  // open_folder_chain, `dir = std::move(next)` thus closes the previous folder.
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A folder below `root`, made part by part where missing; a symbolic link
// on the way is never followed.
std::expected<Fd, std::string> open_folder_chain(int root, const std::vector<std::string>& parts,
                                                 std::size_t count) {
  // The duplicate gives the chain its own descriptor, so closing the returned Fd never closes
  // `root`.
  Fd dir(::dup(root));
  if (dir.get() < 0) return std::unexpected(errno_text(errno));
  for (std::size_t i = 0; i < count; ++i) {
    // An existing folder is accepted. The openat below then fails on a link because of O_NOFOLLOW,
    // so "a/b" never passes through an "a" that is a link.
    if (::mkdirat(dir.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST)
      return std::unexpected(errno_text(errno));
    Fd next(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return std::unexpected(errno_text(errno));
    dir = std::move(next);
  }
  return dir;
}

std::expected<void, std::string> write_entry_file(ZipEntries& zip, int root,
                                                  const std::vector<std::string>& parts) {
  // Passes size()-1 so that only the parent folders are made; parts is never empty because
  // entry_output_parts rejects an empty path.
  auto parent = open_folder_chain(root, parts, parts.size() - 1);
  if (!parent) return std::unexpected(parent.error());
  // O_TRUNC overwrites a file already in a merged folder. O_NOFOLLOW refuses a link sitting at the
  // file's own name.
  Fd file(::openat(parent->get(), parts.back().c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (file.get() < 0) return std::unexpected(errno_text(errno));
  return zip.read([&](std::string_view chunk) -> std::expected<void, std::string> {
    if (auto ec = write_all(file.get(), chunk)) return std::unexpected(ec.message());
    return {};
  });
}

std::expected<void, std::string> extract_entries(const fs::path& archive, const fs::path& dir,
                                                 bool strip_top) {
  auto zip = ZipEntries::open(archive);
  if (!zip) return std::unexpected(zip.error());
  Fd root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.get() < 0) return std::unexpected(errno_text(errno));
  // Every entry is opened in order, even the skipped ones, because next() only advances. The first
  // failure stops the loop, and files already written stay in place.
  for (std::size_t i = 0; i < zip->size(); ++i) {
    auto name = zip->next();
    if (!name) return std::unexpected(name.error());
    const auto parts = entry_output_parts(*name, strip_top);
    if (!parts) continue;
    // A name ending in '/' is a folder entry and is made with all its parts; any other entry is a
    // file.
    if (name->ends_with('/')) {
      if (auto made = open_folder_chain(root.get(), *parts, parts->size()); !made)
        return std::unexpected(made.error());
    } else if (auto written = write_entry_file(*zip, root.get(), *parts); !written) {
      return written;
    }
  }
  return {};
}

std::expected<std::optional<std::string>, std::string> scan_top_folder(const fs::path& archive) {
  auto zip = ZipEntries::open(archive);
  if (!zip) return std::unexpected(zip.error());
  TopFolderScan scan;
  for (std::size_t i = 0; i < zip->size(); ++i) {
    auto name = zip->next();
    if (!name) return std::unexpected(name.error());
    if (!scan.add(*name)) break;
  }
  return scan.top();
}

// Example: no usable top folder and file "tools.zip" give "tools"; a stem that fails the checks
// gives "extension".
std::string folder_name(const std::optional<std::string>& top, const fs::path& file_name) {
  if (top && is_single_ordinary_name(*top)) return *top;
  const std::string stem = extension_path_text(file_name.filename().stem());
  return is_single_ordinary_name(stem) ? stem : "extension";
}

// An official extension always goes to the version's built-in folder, whatever the scope. A
// third-party one goes to a user "third-party" folder for scope "user" and to the built-in
// "third-party" folder otherwise; the user folder for a path install comes from the app rather
// than from the data layout.
std::expected<fs::path, std::string> target_folder(App& app, Source source, bool official,
                                                   const std::string& scope,
                                                   const LocalBellItem& version) {
  const fs::path data = current_data_layout().data();
  if (!official && scope == "user") {
    if (source == Source::path) return data_root_user_extension_dir(app) / "third-party";
    return user_extension_dir(data) / "third-party";
  }
  auto version_dir = resolve_version_dir(version, data);
  if (!version_dir) return std::unexpected(version_dir.error());
  const fs::path builtin = builtin_extension_dir(*version_dir);
  return official ? builtin : builtin / "third-party";
}

std::expected<void, std::string> make_folder(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(fs::status(dir, ec))) fs::create_directories(dir, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

// The extension folder that receives the archive; an existing one is
// merged into, but never a built-in extension of the installation and
// never through a link.
std::expected<fs::path, std::string> extension_folder(const fs::path& target, const std::string& name,
                                                      bool official) {
  const fs::path dir = target / name;
  std::error_code ec;
  const auto status = fs::symlink_status(dir, ec);
  // symlink_status does not follow the link, so a link at the folder's own name is seen and
  // refused.
  if (fs::is_symlink(status)) return std::unexpected(fmt::format("扩展目录 {} 是符号链接，已拒绝写入", name));
  // An existing folder for an official extension is refused; an existing folder for any other
  // extension is merged into.
  if (official && fs::exists(status))
    return std::unexpected(fmt::format("内置扩展 {} 已存在，压缩包不能覆盖内置扩展", name));
  if (auto made = make_folder(dir); !made) return std::unexpected(made.error());
  return dir;
}

std::expected<Unpacked, std::string> unpack(App& app, Source source, const fs::path& archive,
                                            const fs::path& file_name, const std::string& scope,
                                            const LocalBellItem& version) {
  auto manifest_text = read_manifest_entry(archive);
  if (!manifest_text) return std::unexpected(manifest_text.error());
  std::optional<ExtensionManifest> manifest;
  if (*manifest_text) {
    // A manifest that fails to parse is not an error here: the archive is then installed as
    // third-party.
    if (auto read = read_extension_manifest(**manifest_text)) manifest = std::move(*read);
  }
  const bool official = manifest && is_official_extension(*manifest);
  auto target = target_folder(app, source, official, scope, version);
  if (!target) return std::unexpected(target.error());
  if (auto made = make_folder(*target); !made) return std::unexpected(made.error());
  auto top = scan_top_folder(archive);
  if (!top) return std::unexpected(top.error());
  const std::string name = folder_name(*top, file_name);
  auto dir = extension_folder(*target, name, official);
  if (!dir) return std::unexpected(dir.error());
  // The top part is stripped only when every entry shared one, so "ext/a.js" lands as "a.js"
  // inside the folder named "ext".
  if (auto done = extract_entries(archive, *dir, top->has_value()); !done) return std::unexpected(done.error());
  return Unpacked{name, !official, extension_path_text(*dir)};
}

asio::awaitable<void> git_step(App& app, Source source, const Unpacked& unpacked, std::string scope) {
  if (!unpacked.repair) {
    LOG_INFO(log::kExtensions, "官方扩展，跳过自动修复 Git 环境");
    co_return;
  }
  // The Git step also stops when auto_repair_git is off in the loaded config.
  if (!load_app_config(app).auto_repair_git) co_return;
  std::optional<fs::path> dir(unpacked.dir);
  auto repaired = co_await ensure_extension_git_remote(app, unpacked.name, std::move(scope), std::move(dir));
  // A true value and a false value are logged as two different successes. A failure is a warning
  // for a path install and a Git log line for a bytes install.
  if (repaired && *repaired) {
    LOG_INFO(log::kExtensions, "自动修复 Git 环境成功（在线）");
  } else if (repaired) {
    LOG_INFO(log::kExtensions, "自动修复 Git 环境完成（离线保底）");
  } else if (source == Source::path) {
    LOG_WARN(log::kExtensions, "自动修复 Git 环境失败: {}", repaired.error());
  } else {
    emit_git_log(app, "!", "自动修复 Git 环境失败: " + repaired.error());
  }
}

asio::awaitable<std::expected<void, std::string>> finish(App& app, Source source,
                                                        std::expected<std::expected<Unpacked, std::string>, std::string> result,
                                                        std::string scope) {
  // The outer error comes from spawn_blocking itself, the inner one from unpack. The Git step runs
  // only when both succeed.
  if (!result) co_return std::unexpected(result.error());
  if (!*result) co_return std::unexpected(result->error());
  co_await git_step(app, source, **result, std::move(scope));
  co_return std::expected<void, std::string>{};
}

}  // namespace

std::expected<void, std::string> check_archive_file_name(std::string_view filename) {
  if (trim_white_space(filename).empty()) return std::unexpected("文件名不能为空");
  // Any "..", even inside a name such as "a..b.zip", and any slash are refused before the suffix
  // check.
  if (filename.find("..") != std::string_view::npos || filename.find_first_of("/\\") != std::string_view::npos)
    return std::unexpected("文件名不合法");
  std::string lower(filename);
  // Lowering makes the suffix check case-blind, so "Ext.ZIP" passes.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!lower.ends_with(".zip")) return std::unexpected("只支持 zip 扩展包");
  return {};
}

asio::awaitable<std::expected<void, std::string>> install_extension_zip(App& app, std::string zip_path,
                                                                       std::string scope,
                                                                       LocalBellItem version) {
  LOG_INFO(log::kExtensions, "开始安装扩展, zip_path: {}, scope: {}, version: {}", zip_path, scope,
           version.version);
  // The strings and version are captured by copy for the worker; `scope` stays usable afterwards
  // and is moved into finish. zip_path serves as both the archive and the name source.
  auto work = [&app, zip_path, scope, version] {
    return unpack(app, Source::path, zip_path, zip_path, scope, version);
  };
  auto result = co_await spawn_blocking(app.runtime(), std::move(work));
  co_return co_await finish(app, Source::path, std::move(result), std::move(scope));
}

asio::awaitable<std::expected<void, std::string>> install_extension_zip_from_bytes(
    App& app, std::vector<std::uint8_t> bytes, std::string filename, std::string scope,
    LocalBellItem version) {
  if (auto checked = check_archive_file_name(filename); !checked) co_return checked;
  // The name is checked before any bytes are written. The temporary file lives only inside this
  // worker call, so it is gone before the Git step runs.
  auto work = [&app, bytes = std::move(bytes), filename, scope, version]() -> std::expected<Unpacked, std::string> {
    auto file = TempArchiveFile::write(bytes);
    if (!file) return std::unexpected(file.error());
    return unpack(app, Source::bytes, file->path(), filename, scope, version);
  };
  auto result = co_await spawn_blocking(app.runtime(), std::move(work));
  co_return co_await finish(app, Source::bytes, std::move(result), std::move(scope));
}

}  // namespace mbl
