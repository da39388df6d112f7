#include "userdata/unicode_case.h"

#include <unicode/ucasemap.h>

#include <memory>

#include "platform/utf8.h"

namespace mbl {
namespace {

struct CaseMapClose {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One pass into `out`; the status tells whether `out` was large enough.
int32_t lower_into(UCaseMap* map, std::string_view text, std::string& out, UErrorCode& status) {
  return ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                              static_cast<int32_t>(text.size()), &status);
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  const std::string repaired = is_valid_utf8(text) ? std::string(text) : to_utf8_lossy(text);
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: no language-specific rules (no Turkish dotless i).
  std::unique_ptr<UCaseMap, CaseMapClose> map(ucasemap_open("", 0, &status));
  if (U_FAILURE(status)) return repaired;
  std::string out(repaired.size() + 8, '\0');
  int32_t length = lower_into(map.get(), repaired, out, status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.assign(static_cast<std::size_t>(length), '\0');
    length = lower_into(map.get(), repaired, out, status);
  }
  if (U_FAILURE(status)) return repaired;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace mbl
