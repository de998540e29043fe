#include "config/builtin_texts.h"

#include "config/text_table.h"

// Replaced by the full built-in sets.
void FillBuiltInTexts(TextTable&) {}
