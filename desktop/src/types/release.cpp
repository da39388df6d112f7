/*
 * Gives the JSON layouts of the GitHub release list and of the accelerator-list reply, with every
 * field required. It also provides the entry points that read those replies from text, write them
 * back compactly and order proxies by latency. Each layout is built once, on first use, in a
 * function-local static. Field order fixes both the written key order and each field's position in
 * the array form.
 */
#include "types/release.h"

#include <algorithm>

namespace mbl {

using records::Absence;
using records::make_field;
using records::RecordSpec;

namespace {
constexpr auto req = Absence::required;
}

template <>
const RecordSpec<ReleaseAsset>& records::record_spec<ReleaseAsset>() {
  using R = ReleaseAsset;
  static const RecordSpec<R> layout{
      "ReleaseAsset",
      [] { return R{}; },
      {make_field<&R::name, Text, R>("name", req),
       make_field<&R::browser_download_url, Text, R>("browser_download_url", req)}};
  return layout;
}

template <>
const RecordSpec<Release>& records::record_spec<Release>() {
  using R = Release;
  // assets is a list of nested ReleaseAsset records, each read through the layout above in either
  // object or array form.
  static const RecordSpec<R> layout{
      "Release",
      [] { return R{}; },
      {make_field<&R::tag_name, Text, R>("tag_name", req),
       make_field<&R::name, Text, R>("name", req), make_field<&R::body, Text, R>("body", req),
       make_field<&R::created_at, Text, R>("created_at", req),
       make_field<&R::published_at, Text, R>("published_at", req),
       make_field<&R::zipball_url, Text, R>("zipball_url", req),
       make_field<&R::assets, List<Nested<ReleaseAsset>>, R>("assets", req)}};
  return layout;
}

template <>
const RecordSpec<ProxyItem>& records::record_spec<ProxyItem>() {
  using R = ProxyItem;
  // latency goes through U32, so a negative, fractional or over-4294967295 value fails; speed
  // accepts any JSON number.
  static const RecordSpec<R> layout{
      "ProxyItem",
      [] { return R{}; },
      {make_field<&R::url, Text, R>("url", req), make_field<&R::server, Text, R>("server", req),
       make_field<&R::ip, Text, R>("ip", req), make_field<&R::location, Text, R>("location", req),
       make_field<&R::latency, U32, R>("latency", req), make_field<&R::speed, F64, R>("speed", req),
       make_field<&R::tag, Text, R>("tag", req)}};
  return layout;
}

template <>
const RecordSpec<ProxyResponse>& records::record_spec<ProxyResponse>() {
  using R = ProxyResponse;
  static const RecordSpec<R> layout{
      "ProxyResponse",
      [] { return R{}; },
      {make_field<&R::code, U32, R>("code", req), make_field<&R::msg, Text, R>("msg", req),
       make_field<&R::data, List<Nested<ProxyItem>>, R>("data", req)}};
  return layout;
}

std::expected<std::vector<Release>, std::string> read_release_list(std::string_view body) {
  // The whole body must be one JSON array, and anything after it other than white space fails.
  return records::read_from_text<records::List<records::Nested<Release>>>(body);
}

std::expected<ProxyResponse, std::string> read_proxy_response(std::string_view body) {
  return records::read_from_text<records::Nested<ProxyResponse>>(body);
}

std::string write_release_list(const std::vector<Release>& releases) {
  return write_records(releases);
}

std::string write_proxy_items(const std::vector<ProxyItem>& items) { return write_records(items); }

void sort_proxies_by_latency(std::vector<ProxyItem>& items) {
  // Example: latencies 120, 80, 120 become 80, then the two 120 entries in their original order.
  std::stable_sort(items.begin(), items.end(),
                   [](const ProxyItem& a, const ProxyItem& b) { return a.latency < b.latency; });
}

}  // namespace mbl
