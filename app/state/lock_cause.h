#pragma once

#include <string_view>

namespace tessary::app {

// Why a vault was locked; each lock writes its cause to the log.
enum class LockCause {
  user,             // the interface's lock
  idle,             // the auto-lock time passed without the user
  desktop_session,  // the desktop session was locked
  tray,             // the tray menu's lock
  update,           // before an update is installed
  exit,             // the program ends
  sign_out,         // the account was signed out
  revoked,          // the server revoked the session
  storage,          // the storage changed
  other_profile,    // another profile was unlocked
};

// The cause as the log names it.
constexpr std::string_view lock_cause_text(LockCause cause) {
  switch (cause) {
    case LockCause::user: return "pelo usuário";
    case LockCause::idle: return "por inatividade";
    case LockCause::desktop_session: return "com a sessão do sistema";
    case LockCause::tray: return "pela bandeja";
    case LockCause::update: return "antes de uma atualização";
    case LockCause::exit: return "ao encerrar";
    case LockCause::sign_out: return "ao sair da conta";
    case LockCause::revoked: return "sessão revogada no servidor";
    case LockCause::storage: return "ao trocar o armazenamento";
    case LockCause::other_profile: return "outro perfil aberto";
  }
  return "?";
}

}  // namespace tessary::app
