#pragma once
// A launcher in a temporary folder with its default user's data folders,
// the user-data commands invoked through the real dispatcher, and the files
// those commands meet: PNG cards built here, files with chosen times.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/fake_app.h"
#include "support/invoke.h"
#include "support/temp_launcher.h"
#include "types/json.h"

namespace mbl::testing {

class UserDataTest : public ::testing::Test {
 protected:
  std::filesystem::path default_user() const { return launcher_.data() / "qv_data/default-user"; }
  std::filesystem::path characters() const { return default_user() / "characters"; }
  std::filesystem::path worlds() const { return default_user() / "worlds"; }
  std::filesystem::path chats() const { return default_user() / "chats"; }
  std::filesystem::path scratch(const std::string& name) const { return launcher_.scratch(name); }

  Answer call(const std::string& command, Json payload = Json::object());

  TempLauncher launcher_;
  FakeApp app_;
};

// The answers a command can give.
Answer ok(const Json& result = nullptr);
Answer failed(std::string_view text);

// A byte list as the bridge carries it.
Json byte_list(std::string_view bytes);

enum class CardText { plain, compressed, international };

// A 1x1 PNG whose text chunk "chara" holds `json` in base64: tEXt, zTXt
// (a stored deflate stream) or iTXt.
std::string png_card(std::string_view json, CardText text = CardText::plain);

// Sets the last-write time of `path` (seconds may be negative).
void set_modified(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds = 0);

}  // namespace mbl::testing
