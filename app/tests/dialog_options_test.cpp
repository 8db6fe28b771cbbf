/*
 * Checks how the dialog arguments sent by a page become options, and how those options shape the
 * dialog. JSON is parsed into DialogOptions or an error text. The later tests build DialogOptions
 * by hand to check the title, the answer given back to the page and the folder where a save dialog
 * starts. Each test works on plain values and shares no state, so order does not matter.
 */
#include "app/dialog_options.h"

#include <gtest/gtest.h>

namespace tessary::app {
namespace {

using nlohmann::json;

TEST(DialogOptions, ReadsEveryMember) {
  const auto r = parse_dialog_options(
      json::parse(R"({"options":{"multiple":true,"directory":false,"defaultPath":"tessary.db","title":"Exportar cofre",
                     "filters":[{"name":"Cofre do Tessary","extensions":["db"]},{"name":"CSV","extensions":["csv","txt"]}]}})"),
      "plugin:dialog|save");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->multiple);
  EXPECT_FALSE(r->directory);
  EXPECT_EQ(r->default_path, "tessary.db");
  EXPECT_EQ(r->title, "Exportar cofre");
  ASSERT_EQ(r->filters.size(), 2u);
  EXPECT_EQ(r->filters[0].name, "Cofre do Tessary");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(r->filters[1].extensions, (std::vector<std::string>{"csv", "txt"}));
}

TEST(DialogOptions, AbsentOrNullMembersTakeDefaults) {
  // Null counts as absent at both levels: for `options` as a whole and for a single member inside
  // it. None of these inputs is an error.
  for (const char* args : {R"({})", R"({"options":null})", R"({"options":{}})",
                           R"({"options":{"multiple":null,"defaultPath":null,"filters":null,"title":null}})"}) {
    const auto r = parse_dialog_options(json::parse(args), "plugin:dialog|open");
    ASSERT_TRUE(r.has_value()) << args;
    EXPECT_FALSE(r->multiple);
    EXPECT_FALSE(r->directory);
    EXPECT_FALSE(r->default_path.has_value());
    EXPECT_FALSE(r->title.has_value());
    EXPECT_TRUE(r->filters.empty());
  }
}

TEST(DialogOptions, WrongTypesAreRefusedNamingTheCommand) {
  // There is no coercion: 1 is not a boolean and 5 is not a path. A fault deep in a filter, such
  // as a missing `extensions` or a number inside it, refuses the whole call instead of dropping
  // that filter.
  for (const char* args :
       {R"({"options":[]})", R"({"options":{"multiple":"yes"}})", R"({"options":{"directory":1}})",
        R"({"options":{"defaultPath":5}})", R"({"options":{"title":["x"]}})", R"({"options":{"filters":{}}})",
        R"({"options":{"filters":[{"name":"x"}]}})", R"({"options":{"filters":[{"name":"x","extensions":[1]}]}})"}) {
    const auto r = parse_dialog_options(json::parse(args), "plugin:dialog|open");
    ASSERT_FALSE(r.has_value()) << args;
    EXPECT_TRUE(r.error().starts_with("invalid args `options` for command `plugin:dialog|open`: ")) << r.error();
  }
}

TEST(DialogTitle, IsThePagesPurposeElseWhatTheDialogDoes) {
  DialogOptions named;
  named.title = "Salvar kit de recuperação";
  // An empty title must behave like a missing one, or the dialog would open with no heading: ""
  // when saving gives "Salvar arquivo".
  DialogOptions blank;
  blank.title = "";
  DialogOptions folder;
  folder.directory = true;
  EXPECT_EQ(dialog_title(named, true), "Salvar kit de recuperação");
  EXPECT_EQ(dialog_title(named, false), "Salvar kit de recuperação");
  EXPECT_EQ(dialog_title(blank, true), "Salvar arquivo");
  EXPECT_EQ(dialog_title(DialogOptions{}, false), "Abrir arquivo");
  EXPECT_EQ(dialog_title(folder, false), "Escolher pasta");
}

TEST(OpenDialogAnswer, IsNullAPathOrAList) {
  DialogOptions single;
  DialogOptions many;
  many.multiple = true;
  EXPECT_EQ(open_dialog_answer(single, {}), json(nullptr));
  // Cancelling gives null even when several files were allowed, so an empty list never stands for
  // it. The shape otherwise follows `multiple`, not the count: one chosen path stays a one-element
  // list when `multiple` is set.
  EXPECT_EQ(open_dialog_answer(many, {}), json(nullptr));
  EXPECT_EQ(open_dialog_answer(single, {"/a"}), json("/a"));
  EXPECT_EQ(open_dialog_answer(many, {"/a", "/b"}), json::parse(R"(["/a","/b"])"));
  EXPECT_EQ(open_dialog_answer(many, {"/a"}), json::parse(R"(["/a"])"));
}

TEST(SaveDialogStartFolder, DocumentsThenHomeUnlessThePageNamesAFolder) {
  const auto with_path = [](std::optional<std::string> path) {
    DialogOptions o;
    o.default_path = std::move(path);
    return o;
  };
  using Folder = std::optional<std::string>;
  struct Case {
    std::optional<std::string> default_path;
    Folder documents;
    Folder home;
    // No value means that no start folder is suggested, either because neither folder is known or
    // because the page gave an absolute path. An empty `documents` counts as unknown and falls
    // through to `home`, and a relative path such as "sub/kit.txt" does not count as naming a
    // folder.
    Folder expected;
  };
  const Case cases[] = {
      {"tessary-export.csv", "/home/ana/Documentos", "/home/ana", "/home/ana/Documentos"},
      {std::nullopt, "/home/ana/Documentos", "/home/ana", "/home/ana/Documentos"},
      {"tessary-export.csv", std::nullopt, "/home/ana", "/home/ana"},
      {"tessary-export.csv", "", "/home/ana", "/home/ana"},
      {"sub/kit.txt", std::nullopt, "/home/ana", "/home/ana"},
      {"tessary-export.csv", std::nullopt, std::nullopt, std::nullopt},
      // An absolute path is the page's own choice of folder.
      {"/tmp/out/kit.txt", "/home/ana/Documentos", "/home/ana", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(save_dialog_start_folder(with_path(c.default_path), c.documents, c.home), c.expected)
        << c.default_path.value_or("(none)");
  }
}

}  // namespace
}  // namespace tessary::app
