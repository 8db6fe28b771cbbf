#include <pthread.h>

#include "app/shell/program_main.h"

int main(int argc, char** argv) {
  pthread_setname_np(pthread_self(), "main");
  tessary::app::run_program(argc, argv, tessary::app::no_probe());
}
