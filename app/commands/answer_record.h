#pragma once
// Answer records written from a table of their members: each entry pairs a
// JSON key with a member of the record, and the record is written in the
// table's order, so the order of an answer is read in one place.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "store/models/json_writer.h"
#include "store/sync_state.h"

namespace tessary::app::commands {

template <class Record, class Member>
struct AnswerField {
  std::string_view key;
  Member Record::*member;
};

template <class Record, class Member>
constexpr AnswerField<Record, Member> answer_field(std::string_view key, Member Record::*member) {
  return {key, member};
}

inline void write_member(store::JsonWriter& w, const std::string& value) { w.string(value); }
inline void write_member(store::JsonWriter& w, const std::optional<std::string>& value) { w.opt_string(value); }
inline void write_member(store::JsonWriter& w, bool value) { w.boolean(value); }
inline void write_member(store::JsonWriter& w, std::int64_t value) { w.i64(value); }
inline void write_member(store::JsonWriter& w, std::size_t value) { w.u64(value); }
inline void write_member(store::JsonWriter& w, store::SyncState state) { w.string(store::sync_state_text(state)); }
inline void write_member(store::JsonWriter& w, const std::vector<std::string>& texts) {
  w.begin_array();
  for (const auto& text : texts) w.string(text);
  w.end_array();
}

// The members of `fields` at the writer's position, inside an open object.
template <class Record, class... Fields>
void write_fields(store::JsonWriter& w, const Record& record, const std::tuple<Fields...>& fields) {
  std::apply([&](const auto&... field) { ((w.key(field.key), write_member(w, record.*(field.member))), ...); }, fields);
}

// The record as one object holding the members of `fields`.
template <class Record, class... Fields>
void write_record(store::JsonWriter& w, const Record& record, const std::tuple<Fields...>& fields) {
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

}  // namespace tessary::app::commands
