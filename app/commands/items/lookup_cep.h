#pragma once
// Address from a Brazilian postal code (CEP), asked of two public lookup
// services in turn. Needs no vault: apart from a malformed code it never
// fails, and every network or service problem is a null answer.

#include "app/commands/dispatcher.h"
#include "app/state/app_state.h"

namespace tessary::app::commands {

// cep -> {"street","neighborhood","city","state"} or null. Only the ASCII
// digits of `cep` count; unless there are exactly 8, INVALID_INPUT
// "Digite um CEP com 8 dígitos" without any request.
CommandAnswer lookup_cep(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
