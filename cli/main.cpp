/*
 * Entry point: passes arguments, standard streams and stdin's terminal status to Run.
 */
#include <unistd.h>

#include <iostream>

#include "cli/command.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return relaystrip::cli::Run(args, std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) != 0);
}
