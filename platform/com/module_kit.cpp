/*
 * Finds the file of the loaded module that holds an address, using dladdr, and makes that path
 * absolute.
 */
#include "platform/com/module_kit.h"

#include <dlfcn.h>

namespace platform::com {

std::filesystem::path ModuleFilePath(const void* addressInModule) {
    Dl_info info{};
    if (dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(info.dli_fname, error);
    // If making it absolute fails, the loader's name is returned as given.
    return error ? std::filesystem::path(info.dli_fname) : path;
}

}  // namespace platform::com
