/*
 * Hands the command line to shell::run and exits with its result.
 */
#include "shell/shell.hpp"

int main(int argc, char** argv) { return keldravine::shell::run(argc, argv); }
