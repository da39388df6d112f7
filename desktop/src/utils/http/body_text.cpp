/*
 * Turns a body into UTF-8. The charset comes from a byte-order mark, which is stripped, or else
 * from content_type_charset's reading of the header. Non-UTF-8 charsets are converted through ICU.
 * A lossy UTF-8 reading is used when the charset is UTF-8, absent, or unknown to ICU.
 */
#include "utils/http/body_text.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>

#include "utils/split.h"
#include "platform/utf8.h"
#include "utils/white_space.h"

namespace mbl::http {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_utf8_label(std::string_view charset) { return charset == "utf-8" || charset == "utf8"; }

// The bytes in `charset` as UTF-8, or nothing when no converter knows it.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset) {
  UErrorCode status = U_ZERO_ERROR;
  // This first call, with no buffer, only measures. ICU reports the needed length with
  // U_BUFFER_OVERFLOW_ERROR, which is expected here; any other failure means the charset or the
  // bytes cannot be converted.
  const auto length = ucnv_convert("UTF-8", charset.c_str(), nullptr, 0, bytes.data(),
                                   static_cast<int32_t>(bytes.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string out(static_cast<std::size_t>(length), '\0');
  status = U_ZERO_ERROR;
  ucnv_convert("UTF-8", charset.c_str(), out.data(), length, bytes.data(),
               static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  // The converters replace what they cannot read; the result is checked
  // all the same, since an unusual converter may do otherwise.
  return to_utf8_lossy(out);
}

}  // namespace

std::optional<std::string> content_type_charset(std::string_view content_type) {
  auto parameters = split(content_type, ';');
  // Index 0 is the media type. For `text/html; Charset="GBK"`, the second part yields key
  // "charset" and, after trimming, unquoting and lowering, the value "gbk". A parameter with an
  // empty value is skipped and the search goes on.
  for (std::size_t i = 1; i < parameters.size(); ++i) {
    const auto parameter = trim_white_space(parameters[i]);
    const auto eq = parameter.find('=');
    if (eq == std::string_view::npos || lower(trim_white_space(parameter.substr(0, eq))) != "charset")
      continue;
    auto value = trim_white_space(parameter.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (!value.empty()) return lower(value);
  }
  return std::nullopt;
}

std::string decode_body_text(std::string_view body, std::optional<std::string_view> content_type) {
  struct Mark {
    std::string_view bytes;
    const char* charset;
  };
  static constexpr Mark kMarks[] = {
      {"\xEF\xBB\xBF", "utf-8"}, {"\xFF\xFE", "utf-16le"}, {"\xFE\xFF", "utf-16be"}};
  std::optional<std::string> charset;
  for (const auto& mark : kMarks) {
    // The mark wins over the header and is cut off, so the text does not start with it.
    if (body.starts_with(mark.bytes)) {
      body.remove_prefix(mark.bytes.size());
      charset = mark.charset;
      break;
    }
  }
  if (!charset && content_type) charset = content_type_charset(*content_type);
  if (charset && !is_utf8_label(*charset))
    if (auto text = convert_to_utf8(body, *charset)) return std::move(*text);
  return to_utf8_lossy(body);
}

}  // namespace mbl::http
