#include "app/platform/package_installer.h"
#include "store/system_text.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace tessary::app::platform {

std::expected<void, std::string> CommandPackageInstaller::install(const std::filesystem::path& package) {
  if (argv_.empty()) return std::unexpected("nenhum instalador configurado");
  std::vector<std::string> args = argv_;
  args.push_back(package.string());
  std::vector<char*> raw;
  raw.reserve(args.size() + 1);
  for (auto& arg : args) raw.push_back(arg.data());
  raw.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ);
  if (spawned != 0) return std::unexpected("não foi possível iniciar o instalador: " + store::errno_text(spawned));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected("o instalador não pôde ser acompanhado: " + store::errno_text(errno));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status))
    return std::unexpected("o instalador terminou com o código " + std::to_string(WEXITSTATUS(status)));
  return std::unexpected("o instalador foi interrompido");
}

std::shared_ptr<PackageInstaller> system_package_installer() {
  return std::make_shared<CommandPackageInstaller>(
      std::vector<std::string>{"pkexec", "/usr/bin/apt-get", "install", "--yes", "--reinstall"});
}

}  // namespace tessary::app::platform
