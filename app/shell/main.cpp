/*
 * Runs the program with no_probe(); main returns 0 once run_program returns.
 */
#include "app/shell/program_main.h"

int main(int argc, char** argv) { tessary::app::run_program(argc, argv, tessary::app::no_probe()); }
