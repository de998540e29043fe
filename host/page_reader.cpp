#include "host/page_reader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <atomic>
#include <malloc.h>
#include <cmath>
#include <string>

#include "host/page_markup.h"
#include "platform/trace/trace.h"

namespace bandhost {

namespace {

// A world of our own: page scripts cannot see the reader or replace what it calls.
constexpr quint32 kPageReaderWorld = QWebEngineScript::UserWorld + 1;
constexpr int kMaxFrames = 64;
constexpr double kLargestExactInteger = 9007199254740992.0;  // 2^53

const QString& ReaderScript() {
    static const QString script = [] {
        QFile file(QStringLiteral(":/bandhost/page_reader.js"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }();
    return script;
}

std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

QString Limits() {
    return QStringLiteral("\"maxText\":%1,\"maxElements\":%2,\"maxFrames\":%3")
        .arg(kMaxSnapshotTextLength)
        .arg(kMaxSnapshotElements)
        .arg(kMaxFrames);
}

// text as a script string literal: quotes, backslashes, line ends, controls and lone
// surrogates escaped, everything else as it is.
void AppendStringLiteral(QString& out, std::u16string_view text) {
    static const char kHex[] = "0123456789abcdef";
    const auto escaped = [&](char16_t c) {
        const char16_t digits[] = {u'\\', u'u', char16_t(kHex[(c >> 12) & 15]), char16_t(kHex[(c >> 8) & 15]),
                                   char16_t(kHex[(c >> 4) & 15]), char16_t(kHex[c & 15])};
        out.append(reinterpret_cast<const QChar*>(digits), 6);
    };
    out.append(QLatin1Char('"'));
    const std::size_t size = text.size();
    std::size_t plain = 0;  // start of the run not yet copied
    const auto flush = [&](std::size_t at) {
        out.append(reinterpret_cast<const QChar*>(text.data() + plain), static_cast<qsizetype>(at - plain));
    };
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;  // a pair goes through as it is
            continue;
        }
        if (c >= 0x20 && c != u'"' && c != u'\\' && c != 0x2028 && c != 0x2029 && !high && !low) {
            continue;
        }
        flush(i);
        plain = i + 1;
        if (c == u'"' || c == u'\\') {
            out.append(QLatin1Char('\\'));
            out.append(QChar(c));
        } else {
            escaped(c);
        }
    }
    flush(size);
    out.append(QLatin1Char('"'));
}

std::optional<std::size_t> Offset(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!(number >= 0 && number <= kLargestExactInteger) || std::floor(number) != number) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(number);
}

std::optional<std::int32_t> Index(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!(number >= -1 && number < static_cast<double>(kMaxSnapshotElements)) || std::floor(number) != number) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number);
}

std::optional<PageSnapshot> SnapshotFromRecords(std::u16string_view text, std::int32_t body, const QJsonArray& list,
                                                std::string& problem);

// Reading a big page takes tens of megabytes that are freed again at once. The C library
// keeps freed memory inside its heaps for reuse unless asked to give it back, and a
// browser left on such a page would hold it for good. Takes a few milliseconds, on the
// reader's worker after a reading.
void ReturnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// What the page answers to a write: only traced.
void TraceWriteAnswer(const QVariant& result) {
    const QJsonObject answer = QJsonDocument::fromJson(result.toString().toUtf8()).object();
    const int skipped = answer.value(QStringLiteral("skipped")).toInt();
    if (!answer.value(QStringLiteral("written")).toBool()) {
        platform::trace::Line("bandhost: call links not written, the page is no longer shown");
    } else if (skipped > 0) {
        platform::trace::Line(
            "bandhost: " + std::to_string(skipped) + " call links not written, their text changed meanwhile: " +
            QJsonDocument(answer.value(QStringLiteral("passedOver")).toArray()).toJson(QJsonDocument::Compact).left(400).toStdString());
    }
}

}  // namespace

std::optional<PageSnapshot> SnapshotFromJson(const QJsonObject& description, std::u16string_view& texts,
                                             std::string& problem, bool& markupUnfollowed) {
    if (description.contains(QStringLiteral("problem"))) {
        problem = description.value(QStringLiteral("problem")).toString().toStdString();
        return std::nullopt;
    }
    // The text is taken first: the texts of the documents after this one follow it.
    const auto textLength = Offset(description.value(QStringLiteral("textLength")));
    if (!textLength || *textLength > texts.size()) {
        texts = {};  // nothing after this can be placed any more
        problem = "the page description is malformed";
        return std::nullopt;
    }
    const std::u16string_view text = texts.substr(0, *textLength);
    texts.remove_prefix(*textLength);
    const auto readId = Offset(description.value(QStringLiteral("readId")));
    const auto body = Index(description.value(QStringLiteral("body")));
    const QJsonValue address = description.value(QStringLiteral("address"));
    const QJsonValue complete = description.value(QStringLiteral("complete"));
    const QJsonValue elements = description.value(QStringLiteral("elements"));
    const QJsonValue elementCount = description.value(QStringLiteral("elementCount"));
    const auto count = Offset(elementCount);
    const bool byMarkup = !elementCount.isUndefined();
    if (!readId || !body || !address.isString() || !complete.isBool() || (byMarkup ? !count : !elements.isArray())) {
        problem = "the page description is malformed";
        return std::nullopt;
    }
    std::optional<PageSnapshot> made;
    if (byMarkup) {
        made = SnapshotFromMarkup(text, MarkupFacts{*count, *body}, problem);
        markupUnfollowed = !made;
    } else {
        made = SnapshotFromRecords(text, *body, elements.toArray(), problem);
    }
    if (made) {
        made->readId = *readId;
        made->address = ToU16(address.toString());
        made->readyStateComplete = complete.toBool();
    }
    return made;
}

namespace {

// The walk's form: the text as it stands and a record for each element.
std::optional<PageSnapshot> SnapshotFromRecords(std::u16string_view text, std::int32_t body, const QJsonArray& list,
                                                std::string& problem) {
    PageSnapshot snapshot;
    snapshot.body = body;
    snapshot.text = std::u16string(text);
    if (static_cast<std::size_t>(list.size()) > kMaxSnapshotElements) {
        problem = "the page has too many elements";
        return std::nullopt;
    }
    snapshot.elements.reserve(static_cast<std::size_t>(list.size()));
    for (const QJsonValue& item : list) {
        const QJsonArray record = item.toArray();
        if (record.size() != 9 || !record[0].isString() || !record[1].isString() || !record[2].isString() ||
            !(record[8].isNull() || record[8].isString())) {
            problem = "an element description is malformed";
            return std::nullopt;
        }
        const auto parent = Index(record[3]);
        const auto outerBegin = Offset(record[4]);
        const auto innerBegin = Offset(record[5]);
        const auto innerEnd = Offset(record[6]);
        const auto outerEnd = Offset(record[7]);
        if (!parent || !outerBegin || !innerBegin || !innerEnd || !outerEnd) {
            problem = "an element description is malformed";
            return std::nullopt;
        }
        SnapshotElement element;
        element.tag = ToU16(record[0].toString());
        if (!record[1].toString().isEmpty() || !record[2].toString().isEmpty()) {
            element.MutableAttributes().name = ToU16(record[1].toString());
            element.MutableAttributes().id = ToU16(record[2].toString());
        }
        element.parent = *parent;
        element.outerBegin = *outerBegin;
        element.innerBegin = *innerBegin;
        element.innerEnd = *innerEnd;
        element.outerEnd = *outerEnd;
        if (record[8].isString()) {
            SnapshotAttributes& attributes = element.MutableAttributes();
            (element.tag == u"META" ? attributes.metaContent : attributes.linkType) = ToU16(record[8].toString());
        }
        snapshot.elements.push_back(std::move(element));
    }
    if (!SnapshotIsConsistent(snapshot)) {
        problem = "the page description does not hold together";
        return std::nullopt;
    }
    return snapshot;
}

}  // namespace

quint32 PageReaderWorld() { return kPageReaderWorld; }

namespace {

// The reader called with the request's fields and data (a text) as its last one.
QString ScriptWithData(const QString& fields, std::u16string_view data) {
    const QString& reader = ReaderScript();
    QString source;
    source.reserve(reader.size() + static_cast<qsizetype>(data.size()) + static_cast<qsizetype>(data.size() / 16) +
                   256);
    source.append(reader);
    source.append(QStringLiteral("({"));
    source.append(fields);
    source.append(Limits());
    source.append(QStringLiteral(",\"data\":"));
    AppendStringLiteral(source, data);
    source.append(QStringLiteral("})"));
    return source;
}

// The placements as the reader takes them, as JSON: an array for each, the element first.
// Written out here rather than through a JSON document of thousands of small values.
std::u16string PlacementsJson(const std::vector<PagePlacement>& placements) {
    static const char16_t kHex[] = u"0123456789abcdef";
    std::u16string json;
    json.reserve(placements.size() * 48 + 2);
    const auto number = [&json](auto value) {
        const std::string digits = std::to_string(value);
        json.append(digits.begin(), digits.end());
    };
    const auto string = [&json](std::u16string_view value) {
        json.push_back(u'"');
        for (const char16_t c : value) {
            if (c == u'"' || c == u'\\') {
                json.push_back(u'\\');
                json.push_back(c);
            } else if (c < 0x20) {
                json.append(u"\\u00");
                json.push_back(kHex[c >> 4]);
                json.push_back(kHex[c & 15]);
            } else {
                json.push_back(c);
            }
        }
        json.push_back(u'"');
    };
    json.push_back(u'[');
    for (const PagePlacement& placement : placements) {
        if (json.size() > 1) {
            json.push_back(u',');
        }
        json.push_back(u'[');
        number(placement.element);
        if (placement.commentPair) {
            json.append(u",\"pair\",");
            number(placement.opening);
            json.push_back(u',');
            number(placement.closing);
        } else {
            json.append(u",\"text\",");
            number(placement.offset);
            json.push_back(u',');
            string(placement.text);
        }
        json.push_back(u',');
        string(placement.digits);
        json.push_back(u']');
    }
    json.push_back(u']');
    return json;
}

}  // namespace

QString PlaceScript(std::uint64_t readId, const std::vector<PagePlacement>& placements) {
    return ScriptWithData(QStringLiteral("\"op\":\"place\",\"readId\":%1,").arg(readId), PlacementsJson(placements));
}

ParsedPage ParsePageAnswer(const QString& text) {
    // A reading comes as "<length of the header>:<header><texts>"; anything else (the
    // problem a reading ran into) as a JSON object alone.
    QStringView header = text;
    QStringView texts;
    if (!text.isEmpty() && text.front().isDigit()) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        bool ok = false;
        const qsizetype length = colon > 0 ? QStringView(text).left(colon).toLongLong(&ok) : 0;
        if (!ok || length < 0 || length > text.size() - colon - 1) {
            header = {};
        } else {
            header = QStringView(text).mid(colon + 1, length);
            texts = QStringView(text).mid(colon + 1 + length);
        }
    }
    std::u16string_view unread(reinterpret_cast<const char16_t*>(texts.utf16()), static_cast<std::size_t>(texts.size()));
    ParsedPage parsed;
    const QJsonDocument document = QJsonDocument::fromJson(header.toUtf8());
    const QJsonObject answer = document.isObject() ? document.object() : QJsonObject();
    const QJsonObject top = answer.value(QStringLiteral("top")).toObject();
    parsed.address = ToU16(top.value(QStringLiteral("address")).toString());
    if (!answer.isEmpty() && !answer.contains(QStringLiteral("top")) && !answer.contains(QStringLiteral("problem"))) {
        // An answer about frames only.
    } else if (answer.isEmpty() || answer.contains(QStringLiteral("problem"))) {
        parsed.problem = answer.isEmpty() ? std::string("the page gave no answer")
                                          : answer.value(QStringLiteral("problem")).toString().toStdString();
    } else {
        parsed.top = SnapshotFromJson(top, unread, parsed.problem, parsed.walkWanted);
    }
    for (const QJsonValue& item : answer.value(QStringLiteral("frames")).toArray()) {
        const QJsonObject frame = item.toObject();
        ParsedFrame frameReading;
        frameReading.address = ToU16(frame.value(QStringLiteral("address")).toString());
        const QJsonValue description = frame.value(QStringLiteral("document"));
        if (description.isObject()) {
            std::string problem;
            frameReading.snapshot = SnapshotFromJson(description.toObject(), unread, problem, parsed.walkWanted);
            if (!frameReading.snapshot) {
                platform::trace::Line("bandhost: frame not read: " + problem);
            }
        }
        parsed.frames.push_back(std::move(frameReading));
    }
    return parsed;
}

PageReading AddressOnlyReading(QWebEnginePage* page) {
    PageSnapshot snapshot;
    snapshot.address = ToU16(page->url().toString(QUrl::FullyEncoded));
    snapshot.readyStateComplete = true;
    PageReading reading;
    reading.address = snapshot.address;
    reading.top = SnapshotDocument::Create(std::move(snapshot), nullptr);
    return reading;
}

PageReader::PageReader(QWebEnginePage* page, platform::tasks::TaskRunner& runner,
                       std::shared_ptr<platform::ui::UiDispatcher> dispatcher)
    : m_page(page),
      m_runner(runner),
      m_dispatcher(std::move(dispatcher)),
      m_parses(std::make_unique<platform::tasks::SerialQueue>(m_runner, "page reading", kMaxWaiting)),
      m_writes(std::make_unique<platform::tasks::SerialQueue>(m_runner, "page writing", kMaxWaitingWrites)),
      m_anchor(std::make_shared<PageReader*>(this)) {}

PageReader::~PageReader() {
    m_anchor.reset();
    // The queues close as they go: what waits in them is dropped, nothing is waited for.
}

void PageReader::ReadPage(std::function<void(PageReading)> done) {
    Cancel();
    Read(QStringLiteral("read"), false, std::move(done));
}

void PageReader::ReadNewFrames(std::function<void(PageReading)> done) {
    Read(QStringLiteral("frames"), false, std::move(done));
}

void PageReader::Cancel() {
    m_requests.clear();
    // Queues of their own for what comes next; the old ones drop what waits in them, and
    // the result of a parse still running finds no request.
    m_parses = std::make_unique<platform::tasks::SerialQueue>(m_runner, "page reading", kMaxWaiting);
    m_writes = std::make_unique<platform::tasks::SerialQueue>(m_runner, "page writing", kMaxWaitingWrites);
}

// walk: the reader walks every document itself instead of handing over the engine's
// markup; asked for when the markup of a document could not be followed.
void PageReader::Read(const QString& op, bool walk, std::function<void(PageReading)> done) {
    if (!m_page) {
        return;
    }
    // Read numbers are unique in the process: each read takes a range, one for the top
    // document and one for each frame.
    static std::atomic<std::uint64_t> nextReadBase{1};
    const std::uint64_t readBase = nextReadBase.fetch_add(kMaxFrames + 1);
    const QString source = ReaderScript() +
                           QStringLiteral("({\"op\":\"%1\",\"readBase\":%2,\"walk\":%3,")
                               .arg(op)
                               .arg(readBase)
                               .arg(walk ? QStringLiteral("true") : QStringLiteral("false")) +
                           Limits() + QLatin1Char('}') + QLatin1Char(')');
    const std::uint64_t request = m_nextRequest++;
    m_requests.emplace(request, Request{op, walk, std::move(done)});
    m_page->runJavaScript(source, kPageReaderWorld,
                          [anchor = std::weak_ptr<PageReader*>(m_anchor), request](const QVariant& result) {
                              if (const auto reader = anchor.lock()) {
                                  (*reader)->Parse(request, result.toString());
                              }
                          });
}

// The answer goes to the worker as it came (a shared string): parsing and checking a big
// page's description is no work for the UI thread. The worker sees nothing of the page or
// the window: it hands plain data to the dispatcher, and the reader, if it is still there,
// takes it on the UI thread.
void PageReader::Parse(std::uint64_t request, QString answer) {
    if (!m_requests.contains(request)) {
        return;  // dropped meanwhile
    }
    const bool queued = m_parses->Post([anchor = std::weak_ptr<PageReader*>(m_anchor), dispatcher = m_dispatcher,
                                        request, answer = std::move(answer)](std::stop_token stop) mutable {
        if (anchor.expired() || stop.stop_requested()) {
            return;
        }
        auto parsed = std::make_shared<ParsedPage>(ParsePageAnswer(answer));
        answer = QString();
        ReturnFreedMemory();
        if (anchor.expired()) {
            return;
        }
        dispatcher->Post([anchor = std::move(anchor), request, parsed = std::move(parsed)] {
            if (const auto reader = anchor.lock()) {
                (*reader)->Deliver(request, std::move(*parsed));
            }
        });
    });
    if (!queued) {
        m_requests.erase(request);
        platform::trace::Line("bandhost: a page reading was dropped: too many waiting");
    }
}

void PageReader::Deliver(std::uint64_t id, ParsedPage parsed) {
    const auto found = m_requests.find(id);
    if (found == m_requests.end()) {
        return;
    }
    Request request = std::move(found->second);
    m_requests.erase(found);
    if (!m_page) {
        return;
    }
    if (parsed.walkWanted && !request.walk) {
        platform::trace::Line("bandhost: a document's markup could not be followed; walking the page");
        Read(request.op, true, std::move(request.done));
        return;
    }
    PageReading reading;
    reading.address = std::move(parsed.address);
    reading.problem = std::move(parsed.problem);
    std::vector<std::shared_ptr<platform::shell::PageDocument>> frameDocuments;
    for (ParsedFrame& frame : parsed.frames) {
        FrameReading frameReading;
        frameReading.address = std::move(frame.address);
        if (frame.snapshot) {
            frameReading.document = SnapshotDocument::Create(std::move(*frame.snapshot), Writer());
            frameDocuments.push_back(frameReading.document);
        }
        reading.frames.push_back(std::move(frameReading));
    }
    if (parsed.top) {
        reading.top = SnapshotDocument::Create(std::move(*parsed.top), Writer(), std::move(frameDocuments));
    }
    request.done(std::move(reading));
}

// A document's links go into the page in one script call. The document has already taken
// them into its own text, so the page is not read again; the script, which holds every
// placement escaped into one literal, is made on a worker. A document kept after its
// window went writes nothing.
SnapshotDocument::Writer PageReader::Writer() {
    return [anchor = std::weak_ptr<PageReader*>(m_anchor)](std::uint64_t readId, std::vector<PagePlacement> placements) {
        if (const auto reader = anchor.lock()) {
            (*reader)->Write(readId, std::move(placements));
        }
    };
}

void PageReader::Write(std::uint64_t readId, std::vector<PagePlacement> placements) {
    const bool queued = m_writes->Post([anchor = std::weak_ptr<PageReader*>(m_anchor), dispatcher = m_dispatcher,
                                        readId, placements = std::move(placements)](std::stop_token stop) {
        if (anchor.expired() || stop.stop_requested()) {
            return;
        }
        QString script = PlaceScript(readId, placements);
        dispatcher->Post([anchor, script = std::move(script)] {
            const auto reader = anchor.lock();
            if (reader && (*reader)->m_page) {
                (*reader)->m_page->runJavaScript(script, kPageReaderWorld, TraceWriteAnswer);
            }
        });
    });
    if (!queued) {
        platform::trace::Line("bandhost: call links not written: too many writes waiting");
    }
}

}  // namespace bandhost
