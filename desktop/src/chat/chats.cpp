/*
 * Backs the chat commands: each checks its input, hands the file-system work to run_file_work as a
 * lambda, and turns the result into JSON or an error text. Reading checks both names and the
 * .jsonl extension, then requires valid UTF-8 before chat_messages parses the lines; deleting
 * checks every item on its own and collects one line per failure.
 */
#include "chat/chats.h"

#include <fmt/format.h>

#include "chat/chat_messages.h"
#include "chat/chat_tree.h"
#include "userdata/file_name.h"
#include "userdata/flat_folder.h"
#include "userdata/user_data_texts.h"
#include "userdata/user_folders.h"
#include "platform/utf8.h"

namespace mbl {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kInvalidCharFolder = "角色目录名不合法";
constexpr std::string_view kJsonlOnly = "仅支持 .jsonl 文件";
constexpr std::string_view kInvalidItem = "路径不合法: {}/{}";
constexpr std::string_view kItemDeleteFailed = "无法删除 {}/{}: {}";

// The folder goes through is_plain_name and the file through check_file_name with the .jsonl rule;
// the first failure gives its text.
std::expected<void, std::string> check_chat_names(const std::string& char_folder,
                                                  const std::string& file_name) {
  if (!is_plain_name(char_folder)) return std::unexpected(std::string(kInvalidCharFolder));
  return check_file_name(file_name, kInvalidFileName, kInvalidFileName,
                         ExtensionRule{".jsonl", kJsonlOnly});
}

std::expected<std::vector<ChatMessage>, std::string> read_chat_file(const fs::path& path) {
  auto content = read_regular_file(path);
  if (!content) return std::unexpected(read_failure_text(content.error()));
  if (!is_valid_utf8(*content)) return std::unexpected(std::string(kNotUtf8));
  return chat_messages(*content);
}

std::expected<void, std::string> delete_chat_files(const fs::path& chats,
                                                   const std::vector<ChatDeleteItem>& items) {
  std::string lines;
  const auto add_line = [&lines](const std::string& line) {
    if (!lines.empty()) lines += '\n';
    lines += line;
  };
  // A refused or failed item does not stop the loop; its line is added and the next item is tried,
  // so two bad items give two lines joined by a newline.
  for (const auto& [folder, file] : items) {
    if (!is_plain_name(folder) || !is_plain_name(file)) {
      add_line(fmt::format(fmt::runtime(kInvalidItem), folder, file));
      continue;
    }
    if (auto ec = remove_entry(chats / folder / file))
      add_line(fmt::format(fmt::runtime(kItemDeleteFailed), folder, file, ec.message()));
  }
  if (lines.empty()) return {};
  return std::unexpected(std::move(lines));
}

}  // namespace

FileAnswer<Json> list_chats(App& app) {
  auto list = [&app] { return list_chat_tree(chats_dir(app)); };
  auto tree = co_await run_file_work(app, std::move(list));
  if (!tree) co_return std::unexpected(std::move(tree.error()));
  co_return to_json(*tree);
}

FileAnswer<Json> read_chat(App& app, std::string char_folder, std::string file_name) {
  if (auto checked = check_chat_names(char_folder, file_name); !checked)
    co_return std::unexpected(std::move(checked.error()));
  // The lambda holds references to the coroutine's parameters, which live in its frame and so stay
  // valid while run_file_work is awaited.
  auto read = [&app, &char_folder, &file_name] {
    return read_chat_file(chats_dir(app) / char_folder / file_name);
  };
  auto messages = co_await run_file_work(app, std::move(read));
  if (!messages) co_return std::unexpected(std::move(messages.error()));
  co_return to_json(*messages);
}

FileAnswer<void> delete_chats(App& app, std::vector<ChatDeleteItem> items) {
  auto remove = [&app, &items] { return delete_chat_files(chats_dir(app), items); };
  co_return co_await run_file_work(app, std::move(remove));
}

}  // namespace mbl
