/*
 * Runs the command line on the arguments after the program name and the standard streams.
 */
#include <iostream>
#include <string>
#include <vector>

#include "devservice/cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return devservice::RunCommandLine(args, std::cin, std::cout, std::cerr);
}
