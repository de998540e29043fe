#include "history/sent_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "config/text_table.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/trace/trace.h"

namespace {

constexpr std::string_view kFileName = "SentMessages.dat";

// An observer and the threads calling it right now, so that removal can wait for them.
struct ObserverSlot {
    SentLogObserver observer;
    std::multiset<std::thread::id> callingThreads;
    bool removed = false;
};

struct Hooks {
    std::mutex mutex;
    std::condition_variable observerCallEnded;
    SentLogClock clock;
    SentLogWriter writer;
    std::map<int, std::shared_ptr<ObserverSlot>> observers;
    int nextObserverId = 1;
};

Hooks& TheHooks() {
    static Hooks hooks;
    return hooks;
}

// Each observer is called outside the lock (it may append or remove observers itself);
// one removed meanwhile is skipped, and RemoveSentLogObserver waits for a call begun.
void NotifyObservers(const SentLogEntry& entry) {
    Hooks& hooks = TheHooks();
    std::vector<std::shared_ptr<ObserverSlot>> slots;
    {
        std::lock_guard lock(hooks.mutex);
        for (const auto& [id, slot] : hooks.observers) {
            slots.push_back(slot);
        }
    }
    const std::thread::id self = std::this_thread::get_id();
    for (const std::shared_ptr<ObserverSlot>& slot : slots) {
        {
            std::lock_guard lock(hooks.mutex);
            if (slot->removed) {
                continue;
            }
            slot->callingThreads.insert(self);
        }
        try {
            slot->observer(entry);
        } catch (...) {
            // An observer's failure must not undo a record that is already in the file.
        }
        {
            std::lock_guard lock(hooks.mutex);
            slot->callingThreads.erase(slot->callingThreads.find(self));
        }
        hooks.observerCallEnded.notify_all();
    }
}

SentLogTimeOfDay LocalTimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return {};
    }
    return {local.tm_hour, local.tm_min, local.tm_sec};
}

void AppendTwoDigits(std::string& out, int value) {
    value = std::clamp(value, 0, 99);
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

// One write(2) on an O_APPEND descriptor: the kernel places the whole buffer at the end
// of the file in one step, which is what keeps lines of concurrent writers apart.
bool AppendOnce(const std::filesystem::path& file, std::string_view bytes) {
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        platform::trace::Line("sent log: cannot open " + file.string());
        return false;
    }
    ssize_t written;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    ::close(fd);
    if (written != static_cast<ssize_t>(bytes.size())) {
        platform::trace::Line("sent log: short write to " + file.string());
        return false;
    }
    return true;
}

// The log folder is made to exist before every use; failures show up later as a file
// that cannot be opened, which every caller already treats as "nothing happens". The
// folders made here are the user's alone: they hold the log and the picture copies.
void MakeFolderExist(const std::filesystem::path& file) {
    std::error_code error;
    platform::paths::CreateFolders(file.parent_path(), std::filesystem::perms::owner_all, error);
}

std::u16string ReplaceLineBreaks(std::u16string_view message) {
    std::u16string out;
    out.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == u'\r' && i + 1 < message.size() && message[i + 1] == u'\n') {
            out += u"<BR><BR><BR><BR>";
            ++i;
        } else {
            out += message[i];
        }
    }
    return out;
}

struct FieldReference {
    char byte;
    std::string_view reference;
};

constexpr FieldReference kFieldReferences[] = {
    {'\n', "&#10;"},
    {'\r', "&#13;"},
    {'|', "&#124;"},
    {'&', "&#38;"},
};

std::string EncodedField(std::u16string_view text) { return SentLogEncodeField(platform::codepage::Utf16ToAnsi(text)); }

}  // namespace

std::filesystem::path SentLogPath(TextTable& texts) {
    std::filesystem::path base = platform::paths::AppDataFolder();
    if (base.empty()) {
        return {};
    }
    return platform::paths::JoinWindowsStyle(base, texts.Get(u"Toolbar.appdata.dir")) /
           std::string(kFileName);
}

void SentLogAppend(std::u16string_view type, std::u16string_view subject, std::u16string_view message,
                   std::u16string_view recipients, std::u16string_view image, bool sent, TextTable& texts) {
    std::filesystem::path file = SentLogPath(texts);
    if (file.empty()) {
        return;
    }

    SentLogClock clock;
    SentLogWriter writer;
    {
        std::lock_guard lock(TheHooks().mutex);
        clock = TheHooks().clock;
        writer = TheHooks().writer;
    }
    const std::string time = SentLogTimeField(clock ? clock() : LocalTimeOfDay());

    std::u16string shownMessage = ReplaceLineBreaks(message);
    std::u16string status = texts.Get(sent ? u"HistoryManager.log.sent" : u"HistoryManager.log.failed");
    bool isMms = type == u"MMS";

    std::string line = time;
    line += isMms ? "|||MMS|||" : "|||SMS|||";
    line += EncodedField(status);
    line += "|||";
    line += EncodedField(recipients);
    line += "|||";
    line += shownMessage.empty() ? std::string(" ") : EncodedField(shownMessage);
    if (isMms) {
        line += "|||";
        line += subject.empty() ? std::string(" ") : EncodedField(subject);
        line += "|||";
        line += EncodedField(image);
    }
    line += "\r\n";

    MakeFolderExist(file);
    bool written = writer ? writer(file, line) : AppendOnce(file, line);
    if (!written) {
        return;  // the send's own outcome stands; an open history must not show a row the file lacks
    }

    SentLogEntry entry{platform::codepage::AnsiToUtf16(time), isMms ? u"MMS" : u"SMS", status,
                       std::u16string(recipients), shownMessage};
    NotifyObservers(entry);
}

std::vector<std::string> SentLogReadAll(TextTable& texts) {
    std::vector<std::string> lines;
    std::filesystem::path file = SentLogPath(texts);
    if (file.empty()) {
        return lines;
    }
    MakeFolderExist(file);
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void SentLogDelete(TextTable& texts) {
    std::filesystem::path file = SentLogPath(texts);
    if (file.empty()) {
        return;
    }
    MakeFolderExist(file);
    std::error_code error;
    std::filesystem::remove(file, error);
}

std::vector<std::string> SentLogSplit(std::string_view line) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = line.find('|', start);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        if (end > start) {
            pieces.push_back(SentLogDecodeField(line.substr(start, end - start)));
        }
        start = end + 1;
    }
    return pieces;
}

std::string SentLogEncodeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool startsReference = c == '&' && i + 1 < text.size() && text[i + 1] == '#';
        if (c == '\n' || c == '\r' || c == '|' || startsReference) {
            for (const FieldReference& entry : kFieldReferences) {
                if (entry.byte == c) {
                    out += entry.reference;
                }
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Every "&#" in an encoded field starts one of the four references, so only those are
// turned back; any other text (an old record's, a damaged one) stays as it is.
std::string SentLogDecodeField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    std::size_t i = 0;
    while (i < field.size()) {
        bool decoded = false;
        if (field[i] == '&') {
            for (const FieldReference& entry : kFieldReferences) {
                if (field.substr(i).starts_with(entry.reference)) {
                    out += entry.byte;
                    i += entry.reference.size();
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded) {
            out += field[i++];
        }
    }
    return out;
}

std::string SentLogTimeField(SentLogTimeOfDay time) {
    std::string field;
    AppendTwoDigits(field, time.hour);
    field += ':';
    AppendTwoDigits(field, time.minute);
    field += ':';
    AppendTwoDigits(field, time.second);
    return field;
}

int AddSentLogObserver(SentLogObserver observer) {
    std::lock_guard lock(TheHooks().mutex);
    int id = TheHooks().nextObserverId++;
    auto slot = std::make_shared<ObserverSlot>();
    slot->observer = std::move(observer);
    TheHooks().observers.emplace(id, std::move(slot));
    return id;
}

void RemoveSentLogObserver(int id) {
    Hooks& hooks = TheHooks();
    std::unique_lock lock(hooks.mutex);
    auto found = hooks.observers.find(id);
    if (found == hooks.observers.end()) {
        return;
    }
    std::shared_ptr<ObserverSlot> slot = std::move(found->second);
    hooks.observers.erase(found);
    slot->removed = true;
    // A call running on this very thread is the caller itself (an observer removing
    // itself): waiting for it would never end.
    const std::thread::id self = std::this_thread::get_id();
    hooks.observerCallEnded.wait(lock, [&] {
        return slot->callingThreads.size() == slot->callingThreads.count(self);
    });
}

void SetSentLogClock(SentLogClock clock) {
    std::lock_guard lock(TheHooks().mutex);
    TheHooks().clock = std::move(clock);
}

void SetSentLogWriter(SentLogWriter writer) {
    std::lock_guard lock(TheHooks().mutex);
    TheHooks().writer = std::move(writer);
}
