/*
 * Feeds each fuzz input to a fresh TextTable as language text and then looks up two keys. The
 * lookups' results are discarded, and the function always returns 0.
 */
#include "fuzz/language/language_fuzz_entry.h"

#include <string_view>

#include "config/text_table.h"

int FuzzLanguageFileOnce(const std::uint8_t* data, std::size_t size) {
    TextTable table;
    table.ReadLanguageText(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)table.Get(u"application.name");
    (void)table.Get(u"Toolbar.countryCode");
    return 0;
}
