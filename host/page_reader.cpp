#include "host/page_reader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <cmath>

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

QString FromU16(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

void RunReader(QWebEnginePage* page, QJsonObject request, std::function<void(const QJsonObject&)> done) {
    request.insert(QStringLiteral("maxText"), static_cast<double>(kMaxSnapshotTextLength));
    request.insert(QStringLiteral("maxElements"), static_cast<double>(kMaxSnapshotElements));
    request.insert(QStringLiteral("maxFrames"), static_cast<double>(kMaxFrames));
    const QString source = ReaderScript() + QLatin1Char('(') +
                           QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)) + QLatin1Char(')');
    page->runJavaScript(source, kPageReaderWorld, [done = std::move(done)](const QVariant& result) {
        const QJsonDocument answer = QJsonDocument::fromJson(result.toString().toUtf8());
        done(answer.isObject() ? answer.object() : QJsonObject());
    });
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

std::shared_ptr<SnapshotDocument> MakeDocument(QWebEnginePage* page, PageSnapshot snapshot);

// Writes one element's content and takes the document as read right after into the
// document it came from, unless that document is gone or changed again meanwhile.
SnapshotDocument::Writer WriterFor(QWebEnginePage* page, std::shared_ptr<std::weak_ptr<SnapshotDocument>> self) {
    return [page = QPointer<QWebEnginePage>(page), self](std::uint64_t readId, std::size_t element,
                                                         const std::u16string& html, std::uint64_t writeNumber) {
        if (!page) {
            return;
        }
        QJsonObject request{{QStringLiteral("op"), QStringLiteral("write")},
                            {QStringLiteral("readId"), static_cast<double>(readId)},
                            {QStringLiteral("element"), static_cast<double>(element)},
                            {QStringLiteral("html"), FromU16(html)}};
        RunReader(page, request, [self, writeNumber](const QJsonObject& answer) {
            std::shared_ptr<SnapshotDocument> document = self->lock();
            if (!document) {
                return;
            }
            if (!answer.value(QStringLiteral("written")).toBool()) {
                platform::trace::Line("bandhost: a page change was not written, the page changed meanwhile");
                return;
            }
            std::string problem;
            if (auto snapshot = SnapshotFromJson(answer.value(QStringLiteral("document")).toObject(), problem)) {
                document->Reread(std::move(*snapshot), writeNumber);
            } else {
                platform::trace::Line("bandhost: page not read again after a write: " + problem);
            }
        });
    };
}

std::shared_ptr<SnapshotDocument> MakeDocument(QWebEnginePage* page, PageSnapshot snapshot) {
    auto self = std::make_shared<std::weak_ptr<SnapshotDocument>>();
    auto document = SnapshotDocument::Create(std::move(snapshot), WriterFor(page, self));
    *self = document;
    return document;
}

}  // namespace

std::optional<PageSnapshot> SnapshotFromJson(const QJsonObject& description, std::string& problem) {
    if (description.contains(QStringLiteral("problem"))) {
        problem = description.value(QStringLiteral("problem")).toString().toStdString();
        return std::nullopt;
    }
    PageSnapshot snapshot;
    const auto readId = Offset(description.value(QStringLiteral("readId")));
    const auto body = Index(description.value(QStringLiteral("body")));
    const QJsonValue address = description.value(QStringLiteral("address"));
    const QJsonValue complete = description.value(QStringLiteral("complete"));
    const QJsonValue text = description.value(QStringLiteral("text"));
    const QJsonValue elements = description.value(QStringLiteral("elements"));
    if (!readId || !body || !address.isString() || !complete.isBool() || !text.isString() || !elements.isArray()) {
        problem = "the page description is malformed";
        return std::nullopt;
    }
    snapshot.readId = *readId;
    snapshot.body = *body;
    snapshot.address = ToU16(address.toString());
    snapshot.readyStateComplete = complete.toBool();
    snapshot.text = ToU16(text.toString());
    const QJsonArray list = elements.toArray();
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
        element.name = ToU16(record[1].toString());
        element.id = ToU16(record[2].toString());
        element.parent = *parent;
        element.outerBegin = *outerBegin;
        element.innerBegin = *innerBegin;
        element.innerEnd = *innerEnd;
        element.outerEnd = *outerEnd;
        if (record[8].isString()) {
            (element.tag == u"META" ? element.metaContent : element.linkType) = ToU16(record[8].toString());
        }
        snapshot.elements.push_back(std::move(element));
    }
    if (!SnapshotIsConsistent(snapshot)) {
        problem = "the page description does not hold together";
        return std::nullopt;
    }
    return snapshot;
}

void ReadPage(QWebEnginePage* page, std::function<void(PageReading)> done) {
    QJsonObject request{{QStringLiteral("op"), QStringLiteral("read")}};
    RunReader(
        page, request, [page = QPointer<QWebEnginePage>(page), done = std::move(done)](const QJsonObject& answer) {
            if (!page) {
                return;
            }
            PageReading reading;
            const QJsonObject top = answer.value(QStringLiteral("top")).toObject();
            reading.address = ToU16(top.value(QStringLiteral("address")).toString());
            if (answer.isEmpty() || answer.contains(QStringLiteral("problem"))) {
                reading.problem = answer.isEmpty() ? std::string("the page gave no answer")
                                                   : answer.value(QStringLiteral("problem")).toString().toStdString();
            } else if (auto snapshot = SnapshotFromJson(top, reading.problem)) {
                reading.top = MakeDocument(page, std::move(*snapshot));
            }
            std::vector<std::shared_ptr<clicktocall::PageDocument>> frameDocuments;
            for (const QJsonValue& item : answer.value(QStringLiteral("frames")).toArray()) {
                const QJsonObject frame = item.toObject();
                FrameReading frameReading;
                frameReading.address = ToU16(frame.value(QStringLiteral("address")).toString());
                std::string problem;
                const QJsonValue description = frame.value(QStringLiteral("document"));
                if (description.isObject()) {
                    if (auto snapshot = SnapshotFromJson(description.toObject(), problem)) {
                        frameReading.document = MakeDocument(page, std::move(*snapshot));
                        frameDocuments.push_back(frameReading.document);
                    } else {
                        platform::trace::Line("bandhost: frame not read: " + problem);
                    }
                }
                reading.frames.push_back(std::move(frameReading));
            }
            if (reading.top) {
                reading.top->SetFrames(std::move(frameDocuments));
            }
            done(std::move(reading));
        });
}

}  // namespace bandhost
