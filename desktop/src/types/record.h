#pragma once
// Records as JSON: each record type lists its fields once (key, JSON form,
// absence rule) and this one engine reads it from an object or an array, on
// either input (types/json_input.h), and writes it as an object with every
// key in field order.
//
// The JSON forms are small "codec" types: `type` is the C++ value,
// `read(Input&)` takes one value, `write(value)` gives the generic value.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "types/json.h"
#include "types/json_input.h"
#include "types/read_value.h"

namespace mbl::records {

using json_input::Input;
using json_input::Kind;
using json_input::Result;

// Takes the next value (a scalar) or looks at it (an array or an object)
// and gives the "invalid type" error naming what was found.
std::string refuse_kind(Input& in, Kind kind, std::string_view expecting);

// The next value must be of `kind`; otherwise the "invalid type" error.
Result<void> expect_kind(Input& in, Kind kind, std::string_view expecting);

struct Text {
  using type = std::string;
  static Result<type> read(Input& in);
  static Json write(const type& value) { return value; }
};

struct Boolean {
  using type = bool;
  static Result<type> read(Input& in);
  static Json write(type value) { return value; }
};

// A name usable as a template argument ("u16").
template <std::size_t N>
struct Name {
  char text[N];
  constexpr Name(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// An integer JSON number (no fraction, no exponent); other numbers are a
// wrong kind, integers outside T's range an invalid value.
Result<Json> read_integer_number(Input& in, std::string_view expecting);

template <class T, Name Expecting>
struct Integer {
  using type = T;
  static Result<type> read(Input& in) {
    auto number = read_integer_number(in, Expecting.view());
    if (!number) return std::unexpected(number.error());
    if (number->is_number_unsigned()) {
      const auto value = number->template get<std::uint64_t>();
      if (std::in_range<T>(value)) return static_cast<T>(value);
    } else {
      const auto value = number->template get<std::int64_t>();
      if (std::in_range<T>(value)) return static_cast<T>(value);
    }
    return std::unexpected(in.fail(
        fmt::format("invalid value: {}, expected {}", describe_found(*number), Expecting.view())));
  }
  static Json write(type value) { return value; }
};

using U8 = Integer<std::uint8_t, "u8">;
using U16 = Integer<std::uint16_t, "u16">;
using U32 = Integer<std::uint32_t, "u32">;
using U64 = Integer<std::uint64_t, "u64">;
using Usize = Integer<std::uint64_t, "usize">;
using I32 = Integer<std::int32_t, "i32">;
using I64 = Integer<std::int64_t, "i64">;

// Any JSON number; written in its shortest form, non-finite as null.
struct F64 {
  using type = double;
  static Result<type> read(Input& in);
  static Json write(type value) { return value; }
};

// null (or, in an object, an absent key) is the empty value.
template <class C>
struct Optional {
  using type = std::optional<typename C::type>;
  static Result<type> read(Input& in) {
    auto kind = in.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind == Kind::null) {
      if (auto taken = in.take_scalar(); !taken) return std::unexpected(taken.error());
      return type{};
    }
    auto value = C::read(in);
    if (!value) return std::unexpected(value.error());
    return type{std::move(*value)};
  }
  static Json write(const type& value) { return value ? C::write(*value) : Json(nullptr); }
};

template <class C>
struct List {
  using type = std::vector<typename C::type>;
  static Result<type> read(Input& in) {
    if (auto kind = expect_kind(in, Kind::array, "a sequence"); !kind)
      return std::unexpected(kind.error());
    if (auto entered = in.enter_array(); !entered) return std::unexpected(entered.error());
    type out;
    for (;;) {
      auto more = in.has_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) return out;
      auto element = C::read(in);
      if (!element) return std::unexpected(element.error());
      out.push_back(std::move(*element));
    }
  }
  static Json write(const type& values) {
    Json out = Json::array();
    for (const auto& v : values) out.push_back(C::write(v));
    return out;
  }
};

// One of fixed words: a string, or an object with exactly one key (the
// word) whose value is null.
Result<std::size_t> read_word(Input& in, std::span<const std::string_view> words);

// E is an enumeration whose values are 0..N-1 in the order of `Words`.
template <class E, const auto& Words>
struct Word {
  using type = E;
  static Result<type> read(Input& in) {
    auto index = read_word(in, Words);
    if (!index) return std::unexpected(index.error());
    return static_cast<E>(*index);
  }
  static Json write(type value) { return std::string(Words[static_cast<std::size_t>(value)]); }
};

// How a field that the input leaves out is filled.
enum class Absence {
  required,   // an error
  optional,   // empty in an object; an array must still reach it
  defaulted,  // the record's default
};

template <class R>
struct Field {
  std::string_view key;
  Absence absence;
  Result<void> (*read)(Input&, R&);
  Json (*write)(const R&);
};

template <auto Member, class C, class R>
Field<R> make_field(std::string_view key, Absence absence) {
  return Field<R>{key, absence,
                  [](Input& in, R& record) -> Result<void> {
                    auto value = C::read(in);
                    if (!value) return std::unexpected(value.error());
                    record.*Member = std::move(*value);
                    return {};
                  },
                  [](const R& record) { return C::write(record.*Member); }};
}

template <class R>
struct RecordSpec {
  std::string_view name;
  R (*defaults)();  // the record with every defaulted field at its default
  std::vector<Field<R>> fields;
};

// Defined next to each record.
template <class R>
const RecordSpec<R>& record_spec();

template <class R>
inline constexpr bool kIsRecord = false;

template <class R>
concept Record = kIsRecord<R>;

// "struct Name with N elements" / "... with 1 element".
std::string array_form_text(std::string_view name, std::size_t fields);

template <class R>
Result<R> read_object_form(Input& in, const RecordSpec<R>& layout) {
  if (auto entered = in.enter_object(); !entered) return std::unexpected(entered.error());
  R out = layout.defaults();
  std::vector<bool> given(layout.fields.size(), false);
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    const auto it = std::find_if(layout.fields.begin(), layout.fields.end(),
                                 [&](const Field<R>& f) { return f.key == **key; });
    if (it == layout.fields.end()) {
      if (auto skipped = in.skip(); !skipped) return std::unexpected(skipped.error());
      continue;
    }
    const auto index = static_cast<std::size_t>(it - layout.fields.begin());
    if (given[index]) return std::unexpected(in.fail(fmt::format("duplicate field `{}`", **key)));
    if (auto read = it->read(in, out); !read) return std::unexpected(read.error());
    given[index] = true;
  }
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    if (!given[i] && layout.fields[i].absence == Absence::required)
      return std::unexpected(in.fail(fmt::format("missing field `{}`", layout.fields[i].key)));
  }
  return out;
}

template <class R>
Result<R> read_array_form(Input& in, const RecordSpec<R>& layout) {
  if (auto entered = in.enter_array(); !entered) return std::unexpected(entered.error());
  R out = layout.defaults();
  std::size_t read = 0;
  bool open = true;
  for (const auto& field : layout.fields) {
    if (open) {
      auto more = in.has_element();
      if (!more) return std::unexpected(more.error());
      open = *more;
    }
    if (!open) {
      if (field.absence == Absence::defaulted) continue;
      return std::unexpected(in.fail(fmt::format("invalid length {}, expected {}", read,
                                                 array_form_text(layout.name, layout.fields.size()))));
    }
    if (auto value = field.read(in, out); !value) return std::unexpected(value.error());
    ++read;
  }
  if (open) {
    if (auto end = in.finish_array(read); !end) return std::unexpected(end.error());
  }
  return out;
}

template <class R>
Result<R> read_record(Input& in, const RecordSpec<R>& layout) {
  auto kind = in.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::object) return read_object_form(in, layout);
  if (*kind == Kind::array) return read_array_form(in, layout);
  return std::unexpected(refuse_kind(in, *kind, fmt::format("struct {}", layout.name)));
}

template <class R>
struct Nested {
  using type = R;
  static Result<type> read(Input& in) { return read_record(in, record_spec<R>()); }
  static Json write(const type& value) {
    Json out = Json::object();
    for (const auto& field : record_spec<R>().fields)
      out[std::string(field.key)] = field.write(value);
    return out;
  }
};

// Reads a value of codec C from a parsed generic value (no positions).
template <class C>
Result<typename C::type> read_from_value(const Json& value) {
  json_input::ValueInput in(value);
  return C::read(in);
}

// Reads a value of codec C from a whole JSON text (errors with positions;
// nothing but white space may follow the value).
template <class C>
Result<typename C::type> read_from_text(std::string_view text) {
  json_input::TextInput in(text);
  auto value = C::read(in);
  if (!value) return value;
  if (auto end = in.finish_text(); !end) return std::unexpected(end.error());
  return value;
}

}  // namespace mbl::records

namespace mbl {

// The generic value of a record: an object with every key in field order.
template <records::Record R>
Json to_json(const R& record) {
  return records::Nested<R>::write(record);
}

template <records::Record R>
Json to_json(const std::vector<R>& list) {
  return records::List<records::Nested<R>>::write(list);
}

// The compact text of a record or of a list of records.
template <records::Record R>
std::string write_record(const R& record) {
  return write_compact(to_json(record));
}

template <records::Record R>
std::string write_records(const std::vector<R>& list) {
  return write_compact(to_json(list));
}

}  // namespace mbl

// Declares R a record whose layout its source file defines.
#define MBL_DECLARE_RECORD(R)                         \
  template <>                                         \
  inline constexpr bool records::kIsRecord<R> = true; \
  template <>                                         \
  const records::RecordSpec<R>& records::record_spec<R>()
