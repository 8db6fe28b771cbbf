// The bench variant of the program: the same program with the measuring
// probe of bench/shell_bench.sh (see desktop_probe.h). Built beside it, never
// installed or packaged.
#include "app/shell/program_main.h"
#include "bench/desktop_probe.h"

int main(int argc, char** argv) {
  const auto probe = tessary::app::make_bench_probe();
  tessary::app::run_program(argc, argv, *probe);
}
