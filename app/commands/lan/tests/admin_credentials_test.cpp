#include "app/commands/lan/admin_credentials.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessary::app::commands {
namespace {

using nlohmann::json;

store::JsonResult<std::optional<AdminCredentials>> admin_of(const std::string& args_json) {
  CommandArgs args("lan_provision", json::parse(args_json));
  auto r = read_admin_credentials(args);
  if (!r) return std::unexpected(store::JsonError{r.error()});
  return std::move(*r);
}

TEST(AdminCredentialsReader, FormsAndRefusals) {
  auto object = admin_of(R"({"admin":{"user":"postgres","password":"pw","x":1}})");
  ASSERT_TRUE(object.has_value() && object->has_value());
  EXPECT_EQ((*object)->user, "postgres");
  EXPECT_EQ((*object)->password, std::string_view("pw"));
  auto array = admin_of(R"({"admin":["u",""]})");
  ASSERT_TRUE(array.has_value() && array->has_value());
  EXPECT_EQ((*array)->password, std::string_view(""));
  for (const char* none : {"{}", R"({"admin":null})"}) {
    auto r = admin_of(none);
    ASSERT_TRUE(r.has_value()) << none;
    EXPECT_FALSE(r->has_value()) << none;
  }
  const std::string prefix = "invalid args `admin` for command `lan_provision`: ";
  const std::pair<const char*, const char*> refusals[] = {
      {R"({"admin":{"user":"u"}})", "missing field `password`"},
      {R"({"admin":["u"]})", "invalid length 1, expected struct AdminCredentials with 2 elements"},
      {R"({"admin":["u","p","x"]})", "invalid length 3, expected fewer elements in array"},
      {R"({"admin":"u"})", R"(invalid type: string "u", expected struct AdminCredentials)"},
  };
  for (const auto& [args, fault] : refusals) {
    auto r = admin_of(args);
    ASSERT_FALSE(r.has_value()) << args;
    EXPECT_EQ(r.error().description, prefix + fault);
  }
  CommandArgs bytes("lan_provision", json::object(), true);
  auto r = read_admin_credentials(bytes);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(
      r.error(),
      "invalid args `admin` for command `lan_provision`: command lan_provision expected a value for key admin but "
      "the IPC call used a bytes payload");
}

}  // namespace
}  // namespace tessary::app::commands
