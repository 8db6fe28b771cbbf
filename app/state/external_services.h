#pragma once
// The services outside the program that tests point at doubles of their
// own: the postal-code lookup and the self-updater. One value under one lock.

#include "app/state/cep_services.h"
#include "app/state/update_services.h"

namespace tessary::app {

struct ExternalServices {
  CepServices cep;
  UpdateServices update;
};

}  // namespace tessary::app
