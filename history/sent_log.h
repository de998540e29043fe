#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The sent-message log, SentMessages.dat: one record per line, fields separated by
// "|||", Windows-1252, CR LF line ends. Every SMS and MMS send attempt that reaches the
// service (or fails to) appends one record.
//
// Layouts:
//   SMS: time|||SMS|||status|||recipients|||message
//   MMS: time|||MMS|||status|||recipients|||message|||subject|||image

// The file's path under the application-data folder and Toolbar.appdata.dir; empty when
// the application-data folder cannot be resolved.
std::filesystem::path SentLogPath();

// Appends one record: the MMS layout when type is exactly "MMS", the SMS layout for any
// other type; status "HistoryManager.log.sent" or "HistoryManager.log.failed" by the
// flag. CR LF in the message becomes "<BR><BR><BR><BR>"; an empty message or subject
// is written as " ". The whole line goes to the file in one append write, so records
// of several processes never mix inside a line. Failures are silent.
void SentLogAppend(std::u16string_view type, std::u16string_view subject, std::u16string_view message,
                   std::u16string_view recipients, std::u16string_view image, bool sent);

// Every line of the file in order, without line ends; empty when there is no file.
std::vector<std::string> SentLogReadAll();

// Deletes the file; a missing file is not an error.
void SentLogDelete();

// Splits a line back into fields: every "|" separates and empty pieces are dropped, so
// a well-formed SMS line gives five pieces and an MMS line seven.
std::vector<std::string> SentLogSplit(std::string_view line);

// What an open history dialog needs to add its row: the fields as written, in UTF-16
// (the message with the <BR> tags).
struct SentLogEntry {
    std::u16string time;
    std::u16string type;
    std::u16string status;
    std::u16string recipients;
    std::u16string message;
};

// Observers are called on the appending thread after a record has reached the file.
using SentLogObserver = std::function<void(const SentLogEntry& entry)>;
int AddSentLogObserver(SentLogObserver observer);  // returns an id for removal
void RemoveSentLogObserver(int id);

// Test seams. The clock gives the time field (default: local time formatted with "%X");
// the writer appends one line's bytes to the file and reports success (default: one
// O_APPEND write). Passing an empty function restores the default.
using SentLogClock = std::function<std::string()>;
using SentLogWriter = std::function<bool(const std::filesystem::path& file, std::string_view bytes)>;
void SetSentLogClock(SentLogClock clock);
void SetSentLogWriter(SentLogWriter writer);
