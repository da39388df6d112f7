/*
 * Gives the JSON layouts of the payloads sent to the frontend, so that to_json and write_record
 * turn each one into an object with its keys in the listed order. The layouts are built once, in
 * function-local statics, and all use a blank record as their defaults. Every field is marked
 * required, which matters only if one is read. Optional members are written as null when empty,
 * and nested records and lists go through their own layouts.
 */
#include "types/results.h"

namespace mbl {

using records::Absence;
using records::make_field;
using records::RecordSpec;

namespace {
// These records are only written; the absence rule matters to readers only.
constexpr auto req = Absence::required;

// Value-initialises R, so members take their in-class defaults: numbers 0, booleans false, strings
// and optionals empty.
template <class R>
R blank() {
  return R{};
}
}  // namespace

template <>
const RecordSpec<ChatMessage>& records::record_spec<ChatMessage>() {
  using R = ChatMessage;
  // sendDate is written as null when the message has no date, e.g.
  // {"name":"a","mes":"hi","isUser":true,"isSystem":false,"sendDate":null}.
  static const RecordSpec<R> layout{
      "ChatMessage",
      blank<R>,
      {make_field<&R::name, Text, R>("name", req), make_field<&R::mes, Text, R>("mes", req),
       make_field<&R::is_user, Boolean, R>("isUser", req),
       make_field<&R::is_system, Boolean, R>("isSystem", req),
       make_field<&R::send_date, Optional<Text>, R>("sendDate", req)}};
  return layout;
}

template <>
const RecordSpec<UserFileInfo>& records::record_spec<UserFileInfo>() {
  using R = UserFileInfo;
  // size goes out as an unsigned 64-bit integer; modifiedMs is an optional signed one, null when
  // empty.
  static const RecordSpec<R> layout{
      "UserFileInfo",
      blank<R>,
      {make_field<&R::file_name, Text, R>("fileName", req),
       make_field<&R::size, U64, R>("size", req),
       make_field<&R::modified_ms, Optional<I64>, R>("modifiedMs", req)}};
  return layout;
}

template <>
const RecordSpec<ChatFileInfo>& records::record_spec<ChatFileInfo>() {
  using R = ChatFileInfo;
  static const RecordSpec<R> layout{
      "ChatFileInfo",
      blank<R>,
      {make_field<&R::file_name, Text, R>("fileName", req),
       make_field<&R::char_folder, Text, R>("charFolder", req),
       make_field<&R::size, U64, R>("size", req),
       make_field<&R::modified_ms, Optional<I64>, R>("modifiedMs", req)}};
  return layout;
}

template <>
const RecordSpec<CharacterChats>& records::record_spec<CharacterChats>() {
  using R = CharacterChats;
  // files is written as an array of ChatFileInfo objects, each through the layout above, so every
  // entry repeats charFolder.
  static const RecordSpec<R> layout{
      "CharacterChats",
      blank<R>,
      {make_field<&R::char_folder, Text, R>("charFolder", req),
       make_field<&R::char_name, Text, R>("charName", req),
       make_field<&R::files, List<Nested<ChatFileInfo>>, R>("files", req)}};
  return layout;
}

template <>
const RecordSpec<ExtensionInfo>& records::record_spec<ExtensionInfo>() {
  using R = ExtensionInfo;
  // manifest is written as a nested object through ExtensionManifest's own record layout; these
  // keys keep underscores, unlike the camel-case keys of several other payloads here.
  static const RecordSpec<R> layout{
      "ExtensionInfo",
      blank<R>,
      {make_field<&R::id, Text, R>("id", req),
       make_field<&R::manifest, Nested<ExtensionManifest>, R>("manifest", req),
       make_field<&R::dir_path, Text, R>("dir_path", req),
       make_field<&R::enabled, Boolean, R>("enabled", req),
       make_field<&R::is_system, Boolean, R>("is_system", req),
       make_field<&R::scope, Text, R>("scope", req),
       make_field<&R::has_git, Boolean, R>("has_git", req)}};
  return layout;
}

template <>
const RecordSpec<InstalledVersionInfo>& records::record_spec<InstalledVersionInfo>() {
  using R = InstalledVersionInfo;
  // hasNodeModules and isLink are plain booleans, always written as true or false.
  static const RecordSpec<R> layout{
      "InstalledVersionInfo",
      blank<R>,
      {make_field<&R::version, Text, R>("version", req),
       make_field<&R::has_node_modules, Boolean, R>("hasNodeModules", req),
       make_field<&R::is_link, Boolean, R>("isLink", req)}};
  return layout;
}

template <>
const RecordSpec<MigrationSource>& records::record_spec<MigrationSource>() {
  using R = MigrationSource;
  static const RecordSpec<R> layout{"MigrationSource",
                                  blank<R>,
                                  {make_field<&R::bell_path, Text, R>("bellPath", req),
                                   make_field<&R::data_path, Text, R>("dataPath", req),
                                   make_field<&R::version, Text, R>("version", req),
                                   make_field<&R::display, Text, R>("display", req)}};
  return layout;
}

template <>
const RecordSpec<MigrationConflict>& records::record_spec<MigrationConflict>() {
  using R = MigrationConflict;
  static const RecordSpec<R> layout{"MigrationConflict",
                                  blank<R>,
                                  {make_field<&R::rel_path, Text, R>("relPath", req),
                                   make_field<&R::source_full_path, Text, R>("sourceFullPath", req),
                                   make_field<&R::dest_full_path, Text, R>("destFullPath", req),
                                   make_field<&R::source_display, Text, R>("sourceDisplay", req),
                                   make_field<&R::size, U64, R>("size", req),
                                   make_field<&R::category, Text, R>("category", req)}};
  return layout;
}

template <>
const RecordSpec<MigrationProgress>& records::record_spec<MigrationProgress>() {
  using R = MigrationProgress;
  // done and total are written as given, and nothing here ties done to total; error is null while
  // no error is set.
  static const RecordSpec<R> layout{
      "MigrationProgress",
      blank<R>,
      {make_field<&R::done, U64, R>("done", req), make_field<&R::total, U64, R>("total", req),
       make_field<&R::current, Text, R>("current", req),
       make_field<&R::finished, Boolean, R>("finished", req),
       make_field<&R::error, Optional<Text>, R>("error", req)}};
  return layout;
}

template <>
const RecordSpec<InstallProgress>& records::record_spec<InstallProgress>() {
  using R = InstallProgress;
  static const RecordSpec<R> layout{"InstallProgress",
                                  blank<R>,
                                  {make_field<&R::status, Text, R>("status", req),
                                   make_field<&R::progress, F64, R>("progress", req),
                                   make_field<&R::log, Text, R>("log", req)}};
  return layout;
}

template <>
const RecordSpec<ToolInfo>& records::record_spec<ToolInfo>() {
  using R = ToolInfo;
  // version and path are written as null when empty; source is always written as a string.
  static const RecordSpec<R> layout{"ToolInfo",
                                  blank<R>,
                                  {make_field<&R::version, Optional<Text>, R>("version", req),
                                   make_field<&R::path, Optional<Text>, R>("path", req),
                                   make_field<&R::source, Text, R>("source", req)}};
  return layout;
}

// Each present side goes through to_json, so it carries the keys version, path and source in that
// order. An absent side is a bare null rather than an object with null members.
Json tool_info_both(const std::optional<ToolInfo>& system, const std::optional<ToolInfo>& local) {
  Json out = Json::object();
  out["system"] = system ? to_json(*system) : Json(nullptr);
  out["local"] = local ? to_json(*local) : Json(nullptr);
  return out;
}

}  // namespace mbl
