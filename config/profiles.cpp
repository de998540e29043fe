#include "config/text_table.h"

void TextTable::ApplyProfile(int) {}
