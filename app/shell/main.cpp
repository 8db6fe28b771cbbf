#include <pthread.h>

#include "app/shell/run.h"

int main(int argc, char** argv) {
  pthread_setname_np(pthread_self(), "main");
  tessary::app::run(argc, argv);
}
