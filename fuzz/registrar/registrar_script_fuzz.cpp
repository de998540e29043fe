// Parses arbitrary bytes as a registrar script. The parser must answer every input with
// a result code: no crash, no hang, no read past the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/registrar/registrar_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::registrar;
    std::u16string text = DecodeScriptBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    const Replacements replacements = {{u"MODULE", u"/opt/x y/lib.so"}, {u"QUOTE", u"it's"}};
    Script script;
    std::u16string error;
    HRESULT result = ParseScript(text, replacements, script, error);
    if (platform::com::Failed(result) && (error.empty() || !script.roots.empty())) {
        __builtin_trap();  // a failure always says why and yields no half script
    }
    return 0;
}
