#pragma once

class TextTable;

// Writes the built-in text set into a new table (the language files override it later).
void FillBuiltInTexts(TextTable& table);
