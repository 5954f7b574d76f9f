// The record protocol shared by the JSON reader (json_decode.h) and writer
// (json_write.h): how a record describes its members once for both.
//
// Reading follows the tool's JSON reading rules:
//  - an object key fills the member whose key equals it exactly, failing
//    that the member whose key equals it under Unicode simple case folding;
//  - of two keys that fill the same member the later wins;
//  - unknown keys are ignored, or, in strict decoding, fail with
//    `json: unknown field "k"`;
//  - null leaves a text, flag, number or record member unchanged and makes a
//    list, map or optional member absent;
//  - a value of the wrong JSON type fails;
//  - an integer member takes only an integer literal within its range;
//  - a byte-string member (std::vector<std::uint8_t>) takes padded standard
//    base64.
//
// A record describes itself once, with a static member template that names
// each member and its key, optionally followed by flags (FieldFlags below)
// and a description of the member for people (read by the resource schema
// generator only):
//
//   struct Violation {
//     std::string Code, Field, Message;
//     template <class S, class V> static void Fields(S& s, V& v) {
//       v("code", s.Code);
//       v("field", s.Field, json::kOmitEmpty);
//       v("message", s.Message, json::kRequired, "a sentence for people");
//     }
//   };
//
// A type with rules of its own provides, found by argument-dependent lookup,
//   common::Error DecodeJSON(common::json::Decoder&, const common::json::Value&, T*);
// and, for writing, void WriteJSON(common::json::Writer&, const T&).
// A member of type json::Value keeps its JSON value undecoded.
#pragma once

#include <type_traits>
#include <utility>

namespace common::json {

// Field flags of a record description, for the writer and the resource
// schema; the reader acts on none of them (a missing member stays empty).
//  - kOmitEmpty: the writer leaves the member out when it is empty (false,
//    zero, an absent optional, an empty text, list or map);
//  - kRequired: the resource schema lists the member as required;
//  - kOmitZero: the writer leaves the member out when its IsZero() is true,
//    for values such as a time stamp whose zero is not an empty text.
enum FieldFlags : unsigned { kNone = 0, kOmitEmpty = 1, kRequired = 2, kOmitZero = 4 };


// Whether T describes itself with a Fields member template.
template <class T, class = void>
struct HasFields : std::false_type {};
template <class T>
struct HasFields<T, std::void_t<decltype(T::Fields(std::declval<T&>(), std::declval<int&>()))>> : std::true_type {};

}  // namespace common::json
