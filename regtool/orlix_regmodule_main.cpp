/*
 * Passes the command-line arguments after the program name to RunRegModule and returns its exit
 * code as the process's.
 */
#include <iostream>
#include <string>
#include <vector>

#include "regtool/orlix_regmodule.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return regtool::RunRegModule(arguments, std::cout, std::cerr);
}
