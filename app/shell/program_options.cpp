#include "app/shell/program_options.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <glib.h>

#include "app/app_identity.h"

namespace tessary::app {
namespace {

constexpr std::string_view kProgram = "tessary";

constexpr std::array kOptions = {
    ProgramOption{"help", 'h', "Mostra esta ajuda e sai."},
    ProgramOption{"version", '\0', "Mostra a versão do programa e sai."},
    ProgramOption{
        "minimized", '\0',
        "Inicia sem mostrar a janela, só com o ícone na bandeja, ou minimizada onde o sistema não tem bandeja (é "
        "como a sessão o inicia quando a opção de iniciar com o sistema está ligada)."},
};

// Which options the command line gave, in the list's order.
using Chosen = std::array<gboolean, kOptions.size()>;

bool given(const Chosen& chosen, std::string_view name) {
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (kOptions[i].long_name == name) return chosen[i] != FALSE;
  }
  return false;
}

struct ContextFree {
  void operator()(GOptionContext* context) const { g_option_context_free(context); }
};

// GLib's parser, with its own English help and its own handling of unknown
// options turned off: both are answered here, in Portuguese.
std::unique_ptr<GOptionContext, ContextFree> option_context(Chosen& chosen) {
  std::unique_ptr<GOptionContext, ContextFree> context(g_option_context_new(nullptr));
  g_option_context_set_help_enabled(context.get(), FALSE);
  g_option_context_set_ignore_unknown_options(context.get(), FALSE);
  std::vector<GOptionEntry> entries;
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    // The names are literals, so their views end in a zero.
    entries.push_back({kOptions[i].long_name.data(), kOptions[i].short_name, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                       &chosen[i], nullptr, nullptr});
  }
  entries.push_back({});
  g_option_context_add_main_entries(context.get(), entries.data(), nullptr);
  return context;
}

bool known(std::string_view arg) {
  if (arg.starts_with("--")) {
    const auto name = arg.substr(2, arg.find('=') - 2);
    return std::ranges::any_of(kOptions, [&](const auto& o) { return o.long_name == name; });
  }
  return std::ranges::all_of(arg.substr(1), [](char c) {
    return std::ranges::any_of(kOptions, [&](const auto& o) { return o.short_name != '\0' && o.short_name == c; });
  });
}

// Every option is a flag: GLib reads "--version=2" as "--version", which
// would leave "--minimized=1" starting a shown window. The first such
// argument, if any.
std::optional<std::string_view> flag_with_value(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--") break;
    if (arg.starts_with("--") && arg.contains('=') && known(arg)) return arg.substr(0, arg.find('='));
  }
  return std::nullopt;
}

// The argument the parser refused: the first option not in the list.
std::string refusal(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--") break;
    if (arg.size() > 1 && arg.front() == '-' && !known(arg)) return "opção desconhecida: " + std::string(arg);
  }
  return "linha de comando inválida";
}

std::string option_label(const ProgramOption& option) {
  std::string label = option.short_name != '\0' ? std::string("-") + option.short_name + ", " : "    ";
  return label + "--" + std::string(option.long_name);
}

}  // namespace

std::span<const ProgramOption> program_options() { return kOptions; }

std::string program_usage() {
  std::size_t width = kLinkArgument.size();
  for (const auto& option : kOptions) width = std::max(width, option_label(option).size());
  auto line = [&](std::string label, std::string_view help) {
    label.resize(width, ' ');
    return "  " + label + "  " + std::string(help) + "\n";
  };
  std::string out = "Uso: " + std::string(kProgram) + " [OPÇÃO…] [" + std::string(kLinkArgument) + "]\n";
  out += std::string(kProductName) + ", gerenciador de senhas com cofre criptografado.\n\nOpções:\n";
  for (const auto& option : kOptions) out += line(option_label(option), option.help);
  out += "\nArgumento:\n";
  out += line(std::string(kLinkArgument), "Um link tessary://, que traz a janela do programa para a frente.");
  return out;
}

std::optional<int> answer_program_options(int argc, char** argv, std::FILE* out, std::FILE* err) {
  Chosen chosen{};
  const auto context = option_context(chosen);
  // The parser takes what it reads out of the list it is given: a copy.
  gchar** args = g_new0(gchar*, static_cast<gsize>(argc) + 1);
  for (int i = 0; i < argc; ++i) args[i] = g_strdup(argv[i]);
  GError* error = nullptr;
  const bool parsed = g_option_context_parse_strv(context.get(), &args, &error);
  g_strfreev(args);
  g_clear_error(&error);
  const auto valued = flag_with_value(argc, argv);
  if (!parsed || valued) {
    const std::string why = parsed ? "a opção " + std::string(*valued) + " não aceita valor" : refusal(argc, argv);
    std::fprintf(err, "%s: %s\nUse \"%s --help\" para ver as opções.\n", kProgram.data(), why.c_str(), kProgram.data());
    return 2;
  }
  if (given(chosen, "help")) {
    std::fputs(program_usage().c_str(), out);
    return 0;
  }
  if (given(chosen, "version")) {
    std::fprintf(out, "%s %.*s\n", kProgram.data(), static_cast<int>(kAppVersion.size()), kAppVersion.data());
    return 0;
  }
  return std::nullopt;
}

}  // namespace tessary::app
