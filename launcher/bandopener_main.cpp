#include <iostream>

#include "launcher/bandopener.h"

// Passes argv, program name first, to launcher::Run; its result is the exit status.
int main(int argc, char** argv) {
    return launcher::Run(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
}
