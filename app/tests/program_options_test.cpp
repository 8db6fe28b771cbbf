#include "app/shell/program_options.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_identity.h"

namespace tessary::app {
namespace {

struct Answer {
  std::optional<int> status;
  std::string out, err;
};

// Runs the command line `tessary args...` through the options' answer.
Answer answer(std::vector<std::string> args) {
  args.insert(args.begin(), "tessary");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0, err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  Answer a;
  a.status = answer_program_options(static_cast<int>(args.size()), argv.data(), out, err);
  std::fclose(out);
  std::fclose(err);
  a.out.assign(out_text, out_size);
  a.err.assign(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  return a;
}

TEST(ProgramOptions, AnswersHelpVersionAndRefusalsAndLetsEveryOtherStartGoOn) {
  const std::string version = "tessary " + std::string(kAppVersion) + "\n";
  struct Case {
    std::vector<std::string> args;
    std::optional<int> status;
    std::string out_has, err_has;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Uso: tessary [OPÇÃO…] [link]", ""},
      {{"-h"}, 0, "Uso: tessary", ""},
      {{"--minimized", "--help"}, 0, "Uso: tessary", ""},
      {{"--version"}, 0, version, ""},
      {{"tessary://unlock", "--version"}, 0, version, ""},
      {{"--bogus"}, 2, "", "tessary: opção desconhecida: --bogus\nUse \"tessary --help\" para ver as opções.\n"},
      {{"-x"}, 2, "", "opção desconhecida: -x"},
      {{"-hx"}, 2, "", "opção desconhecida: -hx"},
      {{"--Minimized"}, 2, "", "opção desconhecida: --Minimized"},
      {{"--version=2"}, 2, "", "a opção --version não aceita valor"},
      {{"--minimized=1"}, 2, "", "a opção --minimized não aceita valor"},
      {{}, std::nullopt, "", ""},
      {{"--minimized"}, std::nullopt, "", ""},
      {{"tessary://unlock"}, std::nullopt, "", ""},
      {{"--", "--bogus"}, std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    const auto a = answer(c.args);
    const std::string shown = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(a.status, c.status) << shown;
    if (c.out_has.empty()) EXPECT_EQ(a.out, "") << shown;
    else EXPECT_NE(a.out.find(c.out_has), std::string::npos) << shown << ": " << a.out;
    if (c.err_has.empty()) EXPECT_EQ(a.err, "") << shown;
    else EXPECT_NE(a.err.find(c.err_has), std::string::npos) << shown << ": " << a.err;
  }
  EXPECT_EQ(answer({"--version"}).out, version);
}

TEST(ProgramOptions, HelpListsEveryOptionAndTheLink) {
  const std::string usage = answer({"--help"}).out;
  EXPECT_EQ(usage, program_usage());
  for (const auto& option : program_options()) {
    EXPECT_NE(usage.find("--" + std::string(option.long_name) + "  "), std::string::npos) << option.long_name;
    EXPECT_NE(usage.find(option.help), std::string::npos) << option.long_name;
  }
  EXPECT_NE(usage.find("  " + std::string(kLinkArgument) + "  "), std::string::npos);
}

// The manual page's OPTIONS section: each entry's names (".B \-h, \-\-help")
// with its paragraph, lines joined; the link argument is the ".I" entry.
std::map<std::string, std::string> manual_options(std::string& argument) {
  std::ifstream page(TESSARY_MANUAL_PAGE);
  std::map<std::string, std::string> found;
  std::string line, *text = nullptr;
  bool inside = false, name_next = false;
  while (std::getline(page, line)) {
    if (line.starts_with(".SH")) {
      inside = line == ".SH OPÇÕES";
      text = nullptr;
      continue;
    }
    if (!inside) continue;
    if (line == ".TP") {
      name_next = true;
      text = nullptr;
    } else if (name_next) {
      name_next = false;
      std::string names = line.substr(3);
      for (std::size_t at; (at = names.find("\\-")) != std::string::npos;) names.replace(at, 2, "-");
      if (line.starts_with(".I ")) argument = names;
      else text = &found[names];
    } else if (text != nullptr) {
      if (!text->empty()) *text += ' ';
      *text += line;
    }
  }
  return found;
}

TEST(ProgramOptions, TheManualPageListsTheSameOptionsWithTheSameWords) {
  std::string argument;
  const auto manual = manual_options(argument);
  std::map<std::string, std::string> ours;
  for (const auto& option : program_options()) {
    std::string names = option.short_name != '\0' ? std::string("-") + option.short_name + ", " : "";
    ours[names + "--" + std::string(option.long_name)] = option.help;
  }
  EXPECT_EQ(manual, ours);
  EXPECT_EQ(argument, kLinkArgument);
}

}  // namespace
}  // namespace tessary::app
