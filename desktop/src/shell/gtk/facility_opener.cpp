// Opening addresses and folders with the desktop's handlers.
#include <filesystem>

#include "shell/gtk/facilities.h"
#include "platform/opener.h"
#include "shell/navigation.h"

namespace mbl::shell {

namespace {

void open_url(FacilityCall& c) {
  auto url = c.args.text("url");
  if (!url) return c.reply->fail(url.error());
  if (!opener_allows(*url)) return c.reply->fail("Not allowed to open url " + *url);
  if (auto opened = platform::open_with_system(*url); !opened) return c.reply->fail(opened.error());
  c.reply->ok(nullptr);
}

// Shows the folder that holds the item.
void reveal_item_in_dir(FacilityCall& c) {
  auto path = c.args.text("path");
  if (!path) return c.reply->fail(path.error());
  std::error_code ec;
  std::filesystem::path item = std::filesystem::absolute(*path, ec);
  if (ec || !std::filesystem::exists(item, ec)) return c.reply->fail("Path not found: " + *path);
  std::filesystem::path folder = item.has_parent_path() ? item.parent_path() : item;
  if (auto opened = platform::open_with_system(folder.string()); !opened) return c.reply->fail(opened.error());
  c.reply->ok(nullptr);
}

constexpr FacilityEntry kOpener[] = {
    {"plugin:opener|open_url", open_url},
    {"plugin:opener|reveal_item_in_dir", reveal_item_in_dir},
};

}  // namespace

std::span<const FacilityEntry> opener_facilities() { return kOpener; }

}  // namespace mbl::shell
