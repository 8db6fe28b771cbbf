/*
 * Writes small records through write_record and compares the JSON text. Each test declares a tuple
 * that ties keys to member pointers, and the tuple's order gives the order of the members in the
 * output. The records cover lists with a writer per element, members that write themselves,
 * optional members, and text held as a view or a secret.
 */
#include "store/models/record_writer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/secret_text.h"

namespace tessary::store {
namespace {

// The callback gets a compact writer over a fresh string, so nothing carries over from one case to
// the next.
template <class Write>
std::string written(Write write) {
  std::string out;
  JsonWriter w(out);
  write(w);
  return out;
}

struct Part {
  std::string name;
};

// A writer of the kind a feature keeps beside its own record.
void write_part(JsonWriter& w, const Part& part) { w.string("<" + part.name + ">"); }

struct Whole {
  std::string before;
  std::vector<Part> parts;
  std::size_t after = 0;
};

// None, one and three elements show where separators go, and "after" shows that the member
// following the list still gets its comma. The angle brackets come from write_part, and since it
// uses the writer's string call, the quote in y"z is escaped.
TEST(AnswerEach, ElementsInTheirOrderBetweenTheMembersAroundThem) {
  constexpr auto kFields =
      std::tuple{answer_field("before", &Whole::before), answer_each("parts", &Whole::parts, write_part),
                 answer_field("after", &Whole::after)};
  const struct {
    std::vector<Part> parts;
    std::string expected;
  } cases[] = {
      {{}, R"({"before":"a","parts":[],"after":7})"},
      {{{"x"}}, R"({"before":"a","parts":["<x>"],"after":7})"},
      {{{"x"}, {"y\"z"}, {"w"}}, R"({"before":"a","parts":["<x>","<y\"z>","<w>"],"after":7})"},
  };
  for (const auto& c : cases) {
    const Whole whole{"a", c.parts, 7};
    EXPECT_EQ(written([&](auto& w) { write_record(w, whole, kFields); }), c.expected);
  }
}

// A member with a writer of its own, as a payload or a status has.
struct Payload {
  int value = 0;
  void serialize(JsonWriter& w) const {
    w.begin_array();
    w.i64(value);
    w.end_array();
  }
};

struct Holder {
  Payload payload;
  std::optional<Payload> maybe;
};

// An empty optional leaves out its key as well, instead of writing null.
TEST(AnswerMembers, AMemberThatWritesItselfIsWrittenWhereItsKeyStands) {
  constexpr auto kFields =
      std::tuple{answer_field("payload", &Holder::payload), answer_if_present("maybe", &Holder::maybe)};
  EXPECT_EQ(written([&](auto& w) { write_record(w, Holder{{3}, std::nullopt}, kFields); }), R"({"payload":[3]})");
  EXPECT_EQ(written([&](auto& w) {
              write_record(w, Holder{{3}, Payload{4}}, kFields);
            }),
            R"({"payload":[3],"maybe":[4]})");
}

// Texts the record does not own: a view, and a secret it must not copy.
struct Pointed {
  std::string_view name;
  crypto::SecretText secret;
};

TEST(AnswerMembers, ViewedAndSecretTextsAreWrittenAsStrings) {
  constexpr auto kFields = std::tuple{answer_field("name", &Pointed::name), answer_field("secret", &Pointed::secret)};
  // The record holds a view of this string, so it must outlive the write.
  const std::string name = "Ana \"A\"";
  // The secret is the three characters s\1, whose backslash is doubled in the output.
  const Pointed pointed{name, crypto::SecretText(std::string_view("s\\1"))};
  EXPECT_EQ(written([&](auto& w) { write_record(w, pointed, kFields); }), R"({"name":"Ana \"A\"","secret":"s\\1"})");
}

}  // namespace
}  // namespace tessary::store
