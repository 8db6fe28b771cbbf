#include <pthread.h>

#include <memory>

#include "app/commands/dispatcher.h"
#include "app/shell/run.h"

int main(int argc, char** argv) {
  pthread_setname_np(pthread_self(), "main");
  tessary::app::run(argc, argv, [](tessary::app::Runtime& runtime) {
    return std::make_unique<tessary::app::commands::Dispatcher>(runtime);
  });
}
