#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/sent_log.h"
#include "platform/ui/composer_opening.h"

// What the history dialog shows of a sent-log record and what its Show hands to the
// composer, without widgets.

inline constexpr std::size_t kHistoryColumns = 5;  // time, type, status, recipients, message
using HistoryCells = std::array<std::u16string, kHistoryColumns>;

// The cells of a log line: its pieces (SentLogSplit) from the left, from Windows-1252,
// each "<BR><BR><BR><BR>" shown as one blank and, in the recipients column, each ";" as
// a blank. A line with an empty field yields fewer pieces, so later ones move left;
// pieces beyond the fifth are not shown.
HistoryCells HistoryCellsOfLine(std::string_view line);
// The same for a record announced live by the log's observers.
HistoryCells HistoryCellsOfEntry(const SentLogEntry& entry);

// What Show opens the composer with for a log line: SMS or MMS mode by the type, the
// message (tags shown as one blank), the recipients with their ";", and for MMS the
// subject and the picture path. Nothing for a line that is neither an SMS nor an MMS or
// whose recipients are just ";".
std::optional<ComposerOpening> HistoryResendOfLine(std::string_view line);
// For a live record whose line is not at hand: no subject and no picture.
std::optional<ComposerOpening> HistoryResendOfEntry(const SentLogEntry& entry);

// The index of the last line that holds exactly this record, if any: a live row finds
// its own line this way, even among records written in the same second.
std::optional<std::size_t> FindLoggedLine(const std::vector<std::string>& lines, const SentLogEntry& entry);
