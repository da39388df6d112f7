#pragma once
// A flat folder of user files of one extension (the character cards, the
// world-info files): the steps its list, read, import and delete commands
// share. Only the folder, the extension and some texts differ per kind.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app.h"
#include "userdata/file_access.h"

namespace mbl {

struct FlatFolderTexts {
  std::string_view read_extension;          // the read command's wrong extension
  std::string_view path_import_extension;   // the source of a path import
  std::string_view path_import_exists;      // a path import's target is there
  std::string_view bytes_import_extension;  // the `filename` of a bytes import
  std::string_view bytes_import_exists;     // a bytes import's target is there
};

struct FlatFolder {
  std::filesystem::path (*folder)(App&);
  std::string_view extension;  // without the dot: "png"
  FlatFolderTexts texts;
};

// The blocking steps, on the folder of the kind.

// The content of a checked name of the folder.
std::expected<std::string, std::string> read_folder_file(const std::filesystem::path& folder,
                                                         const std::string& name);

// Copies the regular file at `source` into the folder under its own name.
std::expected<void, std::string> import_file_from_path(const std::filesystem::path& folder,
                                                       const FlatFolder& kind,
                                                       const std::string& source);

// Writes `bytes` as the new file `name` (checked) of the folder.
std::expected<void, std::string> import_file_from_bytes(const std::filesystem::path& folder,
                                                        const FlatFolder& kind,
                                                        const std::string& name,
                                                        const std::vector<std::uint8_t>& bytes);

// Removes every named file that is there; one error line per refused name
// or failed removal, joined by "\n", after all of them were tried.
std::expected<void, std::string> delete_folder_files(const std::filesystem::path& folder,
                                                     const std::vector<std::string>& names);

// The system's text or the command's own for a failed read.
std::string read_failure_text(const ReadFailure& failure);

}  // namespace mbl
