/*
 * Runs a configured command with the offered package's arguments added and turns its exit status
 * into success or a Portuguese reason.
 */
#include "app/platform/package_installer.h"

#include <utility>

#include "app/platform/run_program.h"

namespace tessary::app::platform {

std::expected<void, std::string> CommandPackageInstaller::install(const OfferedPackage& offered) {
  if (argv_.empty()) return std::unexpected("nenhum instalador configurado");
  ProgramRun run{.argv = argv_, .environment = std::nullopt, .capture_output = false};
  // Added to a copy of argv_, so a second install starts again from the configured command.
  for (auto& argument : update_helper_arguments(offered)) run.argv.push_back(std::move(argument));
  auto ran = run_program(run);
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (ran->exit_code == 0) return {};
  // Negative codes are caught here, so the helper's failure text is only asked for positive ones.
  if (ran->exit_code < 0) return std::unexpected("o instalador foi interrompido");
  return std::unexpected(update_helper_failure_text(ran->exit_code));
}

std::shared_ptr<PackageInstaller> system_package_installer() {
  return std::make_shared<CommandPackageInstaller>(std::vector<std::string>{"pkexec", TESSARY_INSTALLED_HELPER});
}

}  // namespace tessary::app::platform
