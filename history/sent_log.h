#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TextTable;

// The sent-message log, SentMessages.dat: one record per line, fields separated by
// "|||", Windows-1252, CR LF line ends. Every SMS and MMS send attempt that reaches the
// service (or fails to) appends one record.
//
// Layouts:
//   SMS: time|||SMS|||status|||recipients|||message
//   MMS: time|||MMS|||status|||recipients|||message|||subject|||image
//
// The time field is the local time of day as "HH:MM:SS" (24 hours, two digits each),
// written by hand so that the process locale (which a Qt program switches to the
// user's) cannot change its form or put non-ASCII letters into the file.
//
// Field encoding. A CR LF pair in the message is written "<BR><BR><BR><BR>", as the
// history has always shown it. Every other byte that could end a record early or make
// a field of its own is written as a character reference:
//   LF -> "&#10;"   CR -> "&#13;"   "|" -> "&#124;"
// and so that a typed "&#" can never be taken for one of these, an "&" directly
// followed by "#" is written "&#38;". Nothing else is touched, so an ordinary message
// (no lone line break, no "|", no "&#") is stored byte for byte as typed, and a log
// written before this encoding reads exactly as before unless it holds one of the four
// references literally. SentLogSplit undoes the encoding field by field.

// The file's path under the application-data folder and the table's Toolbar.appdata.dir;
// empty when the application-data folder cannot be resolved. The functions below find
// the file the same way.
std::filesystem::path SentLogPath(TextTable& texts);

// Appends one record: the MMS layout when type is exactly "MMS", the SMS layout for any
// other type; status "HistoryManager.log.sent" or "HistoryManager.log.failed" by the
// flag (texts from the table). Fields are written with the field encoding above; an empty message or subject
// is written as " ". The whole line goes to the file in one append write, so records
// of several processes never mix inside a line. Failures are silent.
void SentLogAppend(std::u16string_view type, std::u16string_view subject, std::u16string_view message,
                   std::u16string_view recipients, std::u16string_view image, bool sent, TextTable& texts);

// Every line of the file in order, without line ends; empty when there is no file.
std::vector<std::string> SentLogReadAll(TextTable& texts);

// Deletes the file; a missing file is not an error.
void SentLogDelete(TextTable& texts);

// Splits a line back into fields: every "|" separates and empty pieces are dropped, so
// a well-formed SMS line gives five pieces and an MMS line seven. Each piece comes back
// with the character references of the field encoding turned into their bytes again
// (the "<BR>" tags stay, as the history shows them).
std::vector<std::string> SentLogSplit(std::string_view line);

// The field encoding on its own, both ways (8-bit text).
std::string SentLogEncodeField(std::string_view text);
std::string SentLogDecodeField(std::string_view field);

// What an open history dialog needs to add its row: the fields as they read back from
// the file, in UTF-16 (the message with the <BR> tags).
struct SentLogEntry {
    std::u16string time;
    std::u16string type;
    std::u16string status;
    std::u16string recipients;
    std::u16string message;
};

// Observers are called on the appending thread after a record has reached the file
// (often a worker: an observer that updates a window posts to the UI thread).
using SentLogObserver = std::function<void(const SentLogEntry& entry)>;
int AddSentLogObserver(SentLogObserver observer);  // returns an id for removal
// Once it returns the observer is never called again and no call of it is still
// running on another thread, so what it captured may be destroyed. Safe from inside an
// observer (its own call goes on to its end). It waits for a running call: an observer
// must therefore not wait for the thread that removes it.
void RemoveSentLogObserver(int id);

// The local time of day a record is written at.
struct SentLogTimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The time field for a time of day: "HH:MM:SS", whatever the locale.
std::string SentLogTimeField(SentLogTimeOfDay time);

// Test seams. The clock gives the time of day of a record (default: the local time
// now); the writer appends one line's bytes to the file and reports success (default:
// one O_APPEND write). Passing an empty function restores the default.
using SentLogClock = std::function<SentLogTimeOfDay()>;
using SentLogWriter = std::function<bool(const std::filesystem::path& file, std::string_view bytes)>;
void SetSentLogClock(SentLogClock clock);
void SetSentLogWriter(SentLogWriter writer);
