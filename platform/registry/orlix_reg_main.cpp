/*
 * Hands the arguments after the program name to Run and exits with its result.
 */
#include <iostream>
#include <string>
#include <vector>

#include "platform/registry/orlix_reg.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return platform::orlixreg::Run(arguments, std::cout, std::cerr);
}
