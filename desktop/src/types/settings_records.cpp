/*
 * Registers the read and write layout of each settings record with the records library. Each
 * record_spec specialization returns a function-local static RecordSpec that names the record,
 * gives a factory for its default value, and lists its fields with their JSON keys and value
 * kinds. Every field is Absence::defaulted, so a missing key falls back to the factory's value.
 * read_value for LocalBellItem goes through the same Nested spec.
 */
#include "types/settings_records.h"

#include "utils/endpoints.h"

namespace mbl {

using records::Absence;
using records::make_field;
using records::RecordSpec;

// The GithubProxyConfig spec uses this function as its factory, so a record without `url` gets the
// accelerator endpoint rather than an empty text.
GithubProxyConfig default_github_proxy_config() {
  return GithubProxyConfig{false, endpoint(endpoints::kAcceleratorDefault)};
}

template <>
const RecordSpec<WindowPosition>& records::record_spec<WindowPosition>() {
  using R = WindowPosition;
  // The static is built once on the first call and returned by reference, so every caller shares
  // one spec for the life of the program.
  static const RecordSpec<R> layout{
      "WindowPosition",
      [] { return R{}; },
      {
          make_field<&R::x, I32, R>("x", Absence::defaulted),
          make_field<&R::y, I32, R>("y", Absence::defaulted),
          make_field<&R::width, Optional<I32>, R>("width", Absence::defaulted),
          make_field<&R::height, Optional<I32>, R>("height", Absence::defaulted),
      }};
  return layout;
}

template <>
const RecordSpec<GithubProxyConfig>& records::record_spec<GithubProxyConfig>() {
  using R = GithubProxyConfig;
  static const RecordSpec<R> layout{
      "GithubProxyConfig",
      default_github_proxy_config,
      {
          make_field<&R::enable, Boolean, R>("enable", Absence::defaulted),
          make_field<&R::url, Text, R>("url", Absence::defaulted),
      }};
  return layout;
}

template <>
const RecordSpec<LocalBellItem>& records::record_spec<LocalBellItem>() {
  using R = LocalBellItem;
  // The JSON key is hasNodeModules in camelCase while the member is has_node_modules; stored
  // settings use the key string, not the member name.
  static const RecordSpec<R> layout{
      "LocalBellItem",
      [] { return R{}; },
      {
          make_field<&R::path, Text, R>("path", Absence::defaulted),
          make_field<&R::version, Text, R>("version", Absence::defaulted),
          make_field<&R::has_node_modules, Boolean, R>("hasNodeModules", Absence::defaulted),
      }};
  return layout;
}

template <>
const RecordSpec<MossBellConfig>& records::record_spec<MossBellConfig>() {
  using R = MossBellConfig;
  // The single field is a whole LocalBellItem read through Nested, so its own spec and defaults
  // apply inside the `version` object.
  static const RecordSpec<R> layout{
      "MossBellConfig",
      [] { return R{}; },
      {
          make_field<&R::version, Nested<LocalBellItem>, R>("version", Absence::defaulted),
      }};
  return layout;
}

template <>
const RecordSpec<NetworkProxyConfig>& records::record_spec<NetworkProxyConfig>() {
  using R = NetworkProxyConfig;
  // mode is read and written as one of the words in kProxyModeWords rather than as a number.
  static const RecordSpec<R> layout{
      "NetworkProxyConfig",
      [] { return R{}; },
      {
          make_field<&R::mode, Word<ProxyMode, kProxyModeWords>, R>("mode", Absence::defaulted),
          make_field<&R::host, Text, R>("host", Absence::defaulted),
          make_field<&R::port, U16, R>("port", Absence::defaulted),
      }};
  return layout;
}

template <>
std::expected<LocalBellItem, std::string> read_value<LocalBellItem>(const Json& value) {
  // This reads a bare LocalBellItem by the same Nested path that the MossBellConfig field uses, so
  // both follow one layout.
  return records::read_from_value<records::Nested<LocalBellItem>>(value);
}

}  // namespace mbl
