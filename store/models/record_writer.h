#pragma once
// Records written as JSON from a table of their members (a command's
// answer, a request body, a model, an export file's item): each entry pairs a
// JSON key with a member of the record, and the record is written in the
// table's order, so the order of the members is read in one place. Any
// BasicJsonWriter takes them: the plain one, or the wiping one of opened texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "store/models/json_writer.h"

namespace tessary::store {

// A table's keys are written as they stand, unescaped (plain_key): each is
// checked here, where the table is made, so one that would need escaping
// does not compile.
consteval std::string_view table_key(std::string_view key) {
  if (key.empty()) throw "a table's key is empty";
  for (const char c : key) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) throw "a table's key holds more than letters, digits and underscores";
  }
  return key;
}

template <class Record, class Member>
struct AnswerField {
  std::string_view key;
  Member Record::*member;
};

template <class Record, class Member>
consteval AnswerField<Record, Member> answer_field(std::string_view key, Member Record::*member) {
  return {table_key(key), member};
}

// An optional member written only when present, key and all.
template <class Record, class Member>
struct AnswerPresentField {
  std::string_view key;
  std::optional<Member> Record::*member;
};

template <class Record, class Member>
consteval AnswerPresentField<Record, Member> answer_if_present(std::string_view key,
                                                               std::optional<Member> Record::*member) {
  return {table_key(key), member};
}

// A member that is a record of its own, written from its own table: one
// object, null when the optional is empty, or an array of objects.
template <class Record, class Member, class Fields>
struct AnswerRecordField {
  std::string_view key;
  Member Record::*member;
  Fields fields;
};

template <class Record, class Member, class Fields>
consteval AnswerRecordField<Record, Member, Fields> answer_record(std::string_view key, Member Record::*member,
                                                                  Fields fields) {
  return {table_key(key), member, fields};
}

// A member the record does not hold as it is written: `write(writer, record)`
// writes its value (a constant, or one drawn from several members).
template <class Write>
struct AnswerValue {
  std::string_view key;
  Write write;
};

template <class Write>
consteval AnswerValue<Write> answer_value(std::string_view key, Write write) {
  return {table_key(key), write};
}

// A member that writes itself (a payload, a status): its own `serialize`.
template <class Out, class Member>
requires requires(const Member& member, BasicJsonWriter<Out>& w) { member.serialize(w); }
void write_member(BasicJsonWriter<Out>& w, const Member& value) { value.serialize(w); }

// An array whose elements are written one by one by `write(writer, element)`:
// for records that keep their writer beside their own feature.
template <class Record, class Element, class Writer>
struct AnswerEachField {
  std::string_view key;
  std::vector<Element> Record::*member;
  void (*write)(Writer&, const Element&);
};

template <class Record, class Element, class Writer>
consteval AnswerEachField<Record, Element, Writer> answer_each(std::string_view key,
                                                               std::vector<Element> Record::*member,
                                                               void (*write)(Writer&, const Element&)) {
  return {table_key(key), member, write};
}

template <class Out>
void write_member(BasicJsonWriter<Out>& w, const std::string& value) {
  w.string(value);
}
// A text the record only points at (a secret it must not copy, a view of a
// name): SecretText writes through here too.
template <class Out>
void write_member(BasicJsonWriter<Out>& w, std::string_view value) {
  w.string(value);
}
// Of any text that reads as a view (std::string, SecretText, a view).
template <class Out, class Text>
requires std::is_convertible_v<const Text&, std::string_view>
void write_member(BasicJsonWriter<Out>& w, const std::optional<Text>& value) { w.opt_string(value); }
template <class Out>
void write_member(BasicJsonWriter<Out>& w, bool value) {
  w.boolean(value);
}
template <class Out>
void write_member(BasicJsonWriter<Out>& w, const std::optional<bool>& value) {
  if (!value) return w.null();
  w.boolean(*value);
}
template <class Out>
void write_member(BasicJsonWriter<Out>& w, std::int64_t value) {
  w.i64(value);
}
template <class Out>
void write_member(BasicJsonWriter<Out>& w, const std::optional<std::int64_t>& value) {
  w.opt_i64(value);
}
template <class Out>
void write_member(BasicJsonWriter<Out>& w, std::uint32_t value) {
  w.u64(value);
}
template <class Out>
void write_member(BasicJsonWriter<Out>& w, std::size_t value) {
  w.u64(value);
}
template <class Out>
void write_member(BasicJsonWriter<Out>& w, const std::vector<std::string>& texts) {
  w.begin_array();
  for (const auto& text : texts) w.string(text);
  w.end_array();
}
template <class Out>
void write_member(BasicJsonWriter<Out>& w, const std::optional<std::vector<std::string>>& texts) {
  if (!texts) return w.null();
  write_member(w, *texts);
}
template <class Out>
void write_member(BasicJsonWriter<Out>& w, const std::vector<std::int64_t>& numbers) {
  w.begin_array();
  for (const auto n : numbers) w.i64(n);
  w.end_array();
}

template <class Out, class Record, class Member>
void write_field(BasicJsonWriter<Out>& w, const Record& record, const AnswerField<Record, Member>& field) {
  w.plain_key(field.key);
  write_member(w, record.*(field.member));
}
template <class Out, class Record, class Write>
void write_field(BasicJsonWriter<Out>& w, const Record& record, const AnswerValue<Write>& field) {
  w.plain_key(field.key);
  field.write(w, record);
}
template <class Out, class Record, class Element>
void write_field(BasicJsonWriter<Out>& w, const Record& record,
                 const AnswerEachField<Record, Element, BasicJsonWriter<Out>>& field) {
  w.plain_key(field.key);
  w.begin_array();
  for (const auto& element : record.*(field.member)) field.write(w, element);
  w.end_array();
}
template <class Out, class Record, class Member>
void write_field(BasicJsonWriter<Out>& w, const Record& record, const AnswerPresentField<Record, Member>& field) {
  const auto& value = record.*(field.member);
  if (!value) return;
  w.plain_key(field.key);
  write_member(w, *value);
}

template <class Out, class Record, class... Fields>
void write_record(BasicJsonWriter<Out>& w, const Record& record, const std::tuple<Fields...>& fields);
template <class Out, class Record, class... Fields>
void write_record(BasicJsonWriter<Out>& w, const std::optional<Record>& record, const std::tuple<Fields...>& fields) {
  if (!record) return w.null();
  write_record(w, *record, fields);
}
template <class Out, class Record, class... Fields>
void write_record(BasicJsonWriter<Out>& w, const std::vector<Record>& records, const std::tuple<Fields...>& fields) {
  w.begin_array();
  for (const auto& record : records) write_record(w, record, fields);
  w.end_array();
}

template <class Out, class Record, class Member, class Fields>
void write_field(BasicJsonWriter<Out>& w, const Record& record,
                 const AnswerRecordField<Record, Member, Fields>& field) {
  w.plain_key(field.key);
  write_record(w, record.*(field.member), field.fields);
}

// The members of `fields` at the writer's position, inside an open object.
template <class Out, class Record, class... Fields>
void write_fields(BasicJsonWriter<Out>& w, const Record& record, const std::tuple<Fields...>& fields) {
  std::apply([&](const auto&... field) { (write_field(w, record, field), ...); }, fields);
}

// The record as one object holding the members of `fields`.
template <class Out, class Record, class... Fields>
void write_record(BasicJsonWriter<Out>& w, const Record& record, const std::tuple<Fields...>& fields) {
  w.begin_object();
  write_fields(w, record, fields);
  w.end_object();
}

// {"folderId","organizationId","collectionIds"}: where an item sits, the
// same block in every item answer.
template <class Item>
constexpr auto placement_fields() {
  return std::tuple{answer_field("folderId", &Item::folderId), answer_field("organizationId", &Item::organizationId),
                    answer_field("collectionIds", &Item::collectionIds)};
}

}  // namespace tessary::store
