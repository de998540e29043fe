/*
 * Hands the arguments after the program name to RunHiveLoad, showing messages through
 * ShowToolMessage.
 */
#include <string>
#include <vector>

#include "regtool/hiveload.h"
#include "regtool/tool_message.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return regtool::RunHiveLoad(arguments, regtool::ShowToolMessage);
}
