// What the Relaystrip band costs a page load in bandhost. Generated pages of 100 KiB and
// 1 MiB (rows of ordinary text with a telephone number in each) are served by the dev
// service on loopback and loaded, offscreen, in four set-ups measured in the same run:
//
//   engine   a bare engine page, no bandhost (what any browser pays)
//   host     bandhost with no band registered (its own page reading included)
//   off      bandhost with the band, click-to-call off
//   on       bandhost with the band, click-to-call on (pages marked)
//
// A load is timed from the navigation to the moment its effects have reached the page:
// the window's DocumentCompleted (the engine's loadFinished for "engine"), then, with
// click-to-call on, until the band's links are in the page, then until the page has
// drawn two frames: the page as the user sees it, laid out with everything in it. While
// it loads, a 5 ms timer on the UI thread measures how late it fires: the longest
// lateness is the longest time the UI thread was blocked.
//
// Each set-up runs in processes of its own (the module's settings are loaded once per
// process and it cannot be unloaded), started again from this program, in rotation over
// several rounds so that a busy moment of the machine does not fall on one set-up only.
// Each process also reports its memory after its loads: the browser process's resident
// set and high-water mark, and the summed resident sets of the engine's helper
// processes. A last process times the band's steps one by one on the 1 MiB page: the
// reading of the document, the marking, the write-back.
//
// Nothing is asserted: the program prints its times, the ratios and the targets.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "clicktocall/page_marker.h"
#include "config/text_table.h"
#include "devservice/testing/dev_service_fixture.h"
#include "host/browser_application.h"
#include "host/browser_page.h"
#include "host/browser_window.h"
#include "host/page_reader.h"
#include "host/page_snapshot.h"
#include "platform/registry/registry.h"
#include "regtool/orlix_regmodule.h"
#include "tests/support/split_mix.h"

extern char** environ;

namespace {

namespace reg = platform::registry;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kKibi = 1024;
const std::vector<std::pair<std::string, std::size_t>> kPages = {{"100KiB", 100 * kKibi}, {"1MiB", 1024 * kKibi}};
const char* const kLinksScript = "document.querySelectorAll(\"a[title='Ligar via corvane']\").length";

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---------------------------------------------------------------------------------
// Pages

using Random = relaystrip::test::SplitMix64;

std::string Digits(Random& random, int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) {
        digits += static_cast<char>('0' + random.Below(10));
    }
    return digits;
}

// A shop's listing: rows of words, prices and dates, each row with a telephone number in
// one of the forms people write (most of them marked, a fax number and a dashed one not).
std::string MakePage(std::size_t bytes) {
    static const char* const kWords[] = {
        "Contacte", "a",       "nossa",  "loja",     "de",       "Lisboa",  "aberta",   "das",  "10:30",
        "às",       "19:00",   "preço",  "12,50",    "€",        "em",      "2024",     "n.º",  "entrega",
        "grátis",   "clientes", "serviço", "apoio",  "horário",  "morada",  "Rua",      "do",   "Porto",
    };
    Random random(bytes);
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Lojas</title>"
        "<style>.row{margin:2px 0}.price{color:#a00}</style></head><body><h1>Lojas e contactos</h1>\n";
    while (page.size() < bytes) {
        page += "<div class=\"row\"><p>";
        for (std::uint32_t words = 10 + random.Below(20); words > 0; --words) {
            page += kWords[random.Below(std::size(kWords))];
            page += ' ';
        }
        page += "</p><p>";
        switch (random.Below(6)) {
            case 0: page += "Tel: " + Digits(random, 2) + " " + Digits(random, 3) + " " + Digits(random, 4); break;
            case 1: page += "Tlm: +351 9" + Digits(random, 2) + " " + Digits(random, 3) + " " + Digits(random, 3); break;
            case 2: page += "Fax: " + Digits(random, 9); break;
            case 3: page += "Apoio: " + Digits(random, 3) + "-" + Digits(random, 3) + "-" + Digits(random, 3); break;
            default: page += "Linha de apoio: " + Digits(random, 9); break;
        }
        page += "</p><span class=\"price\">" + Digits(random, 2) + ",99 €</span> <a href=\"/p/" + Digits(random, 6) +
                "\">ver</a></div>\n";
    }
    page += "</body></html>\n";
    return page;
}

// ---------------------------------------------------------------------------------
// A child's surroundings

// A private home for one process: the profile, the hives and the test CA stay in it.
class PrivateHome {
public:
    PrivateHome() {
        char pattern[] = "/tmp/bandhost-bench-XXXXXX";
        m_path = ::mkdtemp(pattern);
        for (const char* sub : {"config", "data", "cache", "runtime", "files"}) {
            std::filesystem::create_directories(m_path / sub);
        }
        std::filesystem::permissions(m_path / "runtime", std::filesystem::perms::owner_all);
        setenv("HOME", m_path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_path / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_path / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (m_path / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_path / "runtime").c_str(), 1);
        setenv("ORLIX_USER_HIVE", (m_path / "user.db").c_str(), 1);
        setenv("ORLIX_MACHINE_HIVE", (m_path / "machine.db").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The engine's sandbox cannot start as root (the CI container); only then is it
        // turned off, as the tests do.
        if (getuid() == 0) {
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        }
    }
    ~PrivateHome() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::filesystem::path Files() const { return m_path / "files"; }

private:
    std::filesystem::path m_path;
};

// How late a 5 ms timer on the UI thread fires: the worst lateness since the last reset
// is the longest the UI thread was kept from its events.
class BlockProbe {
public:
    BlockProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, now - m_last - 5'000'000);
            m_last = now;
        });
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    void Reset() {
        m_worst = 0;
        m_last = m_clock.nsecsElapsed();
    }
    double WorstMilliseconds() const { return static_cast<double>(std::max<qint64>(m_worst, 0)) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

bool SpinUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

QVariant RunScript(QWebEnginePage* page, const QString& script, quint32 world = 0) {
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, world, [result](const QVariant& value) { *result = value; });
    SpinUntil([result] { return result->has_value(); });
    return result->value_or(QVariant());
}

std::optional<long> StatusKib(const std::string& statusFile, const std::string& field) {
    std::ifstream in(statusFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return std::nullopt;
}

// The resident sets of every process below this one (the engine's zygote, renderers,
// GPU and utility processes), summed. Pages they share are counted in each.
long DescendantsRssKib() {
    std::map<pid_t, pid_t> parentOf;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0) {
                continue;
            }
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const auto close = text.rfind(')');
            if (close == std::string::npos) {
                continue;
            }
            std::istringstream rest(text.substr(close + 2));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            parentOf[pid] = parent;
        }
        ::closedir(proc);
    }
    long total = 0;
    for (const auto& [pid, parent] : parentOf) {
        for (pid_t at = parent; at > 1; at = parentOf.count(at) ? parentOf[at] : 0) {
            if (at == getpid()) {
                total += StatusKib("/proc/" + std::to_string(pid) + "/status", "VmRSS").value_or(0);
                break;
            }
        }
    }
    return total;
}

void ReportMemory(std::ostream& out) {
    out << "rss " << StatusKib("/proc/self/status", "VmRSS").value_or(-1) << ' '
        << StatusKib("/proc/self/status", "VmHWM").value_or(-1) << ' ' << DescendantsRssKib() << ' '
        << StatusKib("/proc/self/status", "RssAnon").value_or(-1) << '\n';
}

std::unique_ptr<devservice::DevServiceFixture> ServePages(const PrivateHome& home) {
    std::ofstream(home.Files() / "warm.html") << "<html><body><p>Tel: 21 123 4567</p></body></html>";
    for (const auto& [name, bytes] : kPages) {
        std::ofstream(home.Files() / (name + ".html"), std::ios::binary) << MakePage(bytes);
    }
    devservice::FixtureOptions options;
    options.filesFolder = home.Files();
    auto service = std::make_unique<devservice::DevServiceFixture>(options);
    if (!service->Started()) {
        std::cerr << "dev service: " << service->Error() << '\n';
        std::exit(2);
    }
    return service;
}

QUrl PageUrl(const devservice::DevServiceFixture& service, const std::string& name, int load) {
    // A query of its own for every load: each is fetched, none comes from the cache.
    return QUrl(QString::fromStdString(service.FilesUrl(name + ".html") + "?load=" + std::to_string(load)));
}

// The registry as an installation leaves it: the module registered (unless without the
// band) and the user's settings key with the log-in option and click-to-call chosen.
void PrepareRegistry(bool band, bool clickToCall) {
    if (band) {
        std::ostringstream out;
        std::ostringstream err;
        int code = -1;
        // On a thread of its own: the registry's per-thread connection would otherwise
        // keep the module held by this one.
        std::thread([&] { code = regtool::RunRegModule({RELAYSTRIP_MODULE_PATH}, out, err); }).join();
        if (code != regtool::kRegModuleSucceeded) {
            std::cerr << "module not registered: " << err.str() << '\n';
            std::exit(2);
        }
    }
    const std::u16string settings = u"SOFTWARE\\Orlix-Software\\Relaystrip";
    reg::CreateKey(reg::Root::CurrentUser, settings);
    reg::SetValue(reg::Root::CurrentUser, settings, u"LoginOption", reg::Value::String(u"2"));
    reg::SetValue(reg::Root::CurrentUser, settings, u"Click2Call", reg::Value::String(clickToCall ? u"true" : u"false"));
    // A service on loopback that answers nothing: the strip's version check stays here.
    reg::SetValue(reg::Root::CurrentUser, settings, u"Server", reg::Value::String(u"http://127.0.0.1:9/mcg/mcg"));
}

// ---------------------------------------------------------------------------------
// Children

struct LoadTimes {
    double finished = 0;  // the engine's loadFinished
    double settled = 0;   // the bands told and their writes in the page
    double worstBlock = 0;
    int links = 0;
};

// Loads one address and waits as the set-up needs: the window's DocumentCompleted in
// bandhost, loadFinished in the bare engine.
LoadTimes LoadOnce(QWebEnginePage* page, bandhost::BrowserWindow* window, const QUrl& address, BlockProbe& probe,
                   bool marking = false) {
    bool finished = false;
    bool completed = false;
    LoadTimes times;
    const auto start = Clock::now();
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool) {
        if (!finished) {
            finished = true;
            times.finished = Milliseconds(Clock::now() - start);
        }
    }, Qt::SingleShotConnection);
    if (window != nullptr) {
        QObject::connect(window, &bandhost::BrowserWindow::DocumentCompleted, window, [&] { completed = true; },
                         Qt::SingleShotConnection);
    }
    probe.Reset();
    if (window != nullptr) {
        window->Navigate(address);
    } else {
        page->load(address);
    }
    if (!SpinUntil([&] { return window != nullptr ? completed : finished; })) {
        std::cerr << "page did not complete: " << address.toString().toStdString() << '\n';
        std::exit(3);
    }
    // The band marks on a worker and writes afterwards, all links at once: with marking
    // on, the load has settled when they are in the page.
    const auto links = [&] { return RunScript(page, QString::fromLatin1(kLinksScript)).toInt(); };
    times.links = links();
    if (marking) {
        const auto limit = Clock::now() + std::chrono::seconds(60);
        while (times.links == 0 && Clock::now() < limit) {
            times.links = links();
        }
    }
    // Then until the page has been laid out and drawn with all that in it: two animation
    // frames of the page's own.
    RunScript(page, QStringLiteral("window.__benchFrames = 0; requestAnimationFrame(() => requestAnimationFrame("
                                   "() => { window.__benchFrames = 2; })); 0"));
    const auto drawnLimit = Clock::now() + std::chrono::seconds(60);
    while (RunScript(page, QStringLiteral("window.__benchFrames")).toInt() != 2 && Clock::now() < drawnLimit) {
    }
    times.settled = Milliseconds(Clock::now() - start);
    times.worstBlock = probe.WorstMilliseconds();
    return times;
}

int RunLoads(const std::string& setUp, int loads, std::ostream& out, int argc, char** argv) {
    PrivateHome home;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    auto service = ServePages(home);
    const bool band = setUp == "on" || setUp == "off";
    if (setUp != "engine") {
        PrepareRegistry(band, setUp == "on");
    }
    BlockProbe probe;

    std::unique_ptr<bandhost::BrowserApplication> browser;
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<QWebEngineView> view;
    QWebEnginePage* page = nullptr;
    bandhost::BrowserWindow* window = nullptr;
    if (setUp == "engine") {
        profile = std::make_unique<QWebEngineProfile>(QStringLiteral("bench"));
        view = std::make_unique<QWebEngineView>();
        view->setPage(new QWebEnginePage(profile.get(), view.get()));
        view->resize(1024, 720);
        view->show();
        page = view->page();
    } else {
        browser = std::make_unique<bandhost::BrowserApplication>();
        window = browser->NewWindow(QUrl());
        page = window->Page();
        if (band && window->BandCount() != 1) {
            std::cerr << "the band was not loaded\n";
            return 2;
        }
    }
    int number = 0;
    LoadOnce(page, window, PageUrl(*service, "warm", number++), probe);
    for (int i = 0; i < loads; ++i) {
        for (const auto& [name, bytes] : kPages) {
            const LoadTimes t = LoadOnce(page, window, PageUrl(*service, name, number++), probe, setUp == "on");
            out << "load " << name << ' ' << t.finished << ' ' << t.settled << ' ' << t.worstBlock << ' ' << t.links
                << '\n';
        }
    }
    ReportMemory(out);
    if (browser) {
        browser->Shutdown();
        browser.reset();
    }
    view.reset();
    profile.reset();
    return 0;
}

// The band's steps on the 1 MiB page, one by one, as bandhost and the band run them:
// the reader script in bandhost's script world, the description parsed into a document,
// the marker on that document, the links put into the page.
int RunSteps(int loads, std::ostream& out, int argc, char** argv) {
    PrivateHome home;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    auto service = ServePages(home);
    PrepareRegistry(false, true);
    BlockProbe probe;
    bandhost::BrowserApplication browser;
    bandhost::BrowserWindow* window = browser.NewWindow(QUrl());
    QWebEnginePage* page = window->Page();

    QFile file(QStringLiteral(":/bandhost/page_reader.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cerr << "the reader script is not in this program\n";
        return 2;
    }
    const QString reader = QString::fromUtf8(file.readAll());
    const quint32 world = QWebEngineScript::UserWorld + 1;
    const auto call = [&](QJsonObject request) {
        request.insert(QStringLiteral("maxText"), static_cast<double>(bandhost::kMaxSnapshotTextLength));
        request.insert(QStringLiteral("maxElements"), static_cast<double>(bandhost::kMaxSnapshotElements));
        request.insert(QStringLiteral("maxFrames"), 64.0);
        return reader + QLatin1Char('(') + QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)) +
               QLatin1Char(')');
    };
    TextTable rules;
    rules.Set(u"Toolbar.parsing.type", u"black");
    rules.Set(u"Toolbar.parsing.whitelist", u"tlm,tlf,telefone,telephone,mobile,mob,cellular,phone,telefono");
    rules.Set(u"Toolbar.parsing.blacklist", u"fax,fac-simile");

    int number = 0;
    LoadOnce(page, window, PageUrl(*service, "warm", number++), probe);
    for (int i = 0; i < loads; ++i) {
        LoadOnce(page, window, PageUrl(*service, "1MiB", number++), probe);
        // Reading: the script (in the page's process) and the answer's way back, then
        // the parse, here on this thread (bandhost parses on a worker).
        auto t0 = Clock::now();
        const QVariant answer = RunScript(page, call({{QStringLiteral("op"), QStringLiteral("read")}, {QStringLiteral("readBase"), 1.0}}), world);
        auto t1 = Clock::now();
        bandhost::ParsedPage parsed = bandhost::ParsePageAnswer(answer.toString());
        auto t2 = Clock::now();
        if (!parsed.top) {
            std::cerr << "page not read: " << parsed.problem << '\n';
            return 2;
        }
        const std::size_t textLength = parsed.top->text.size();
        // Marking: the marker on the document; the links it asks for are kept, not sent.
        std::uint64_t readId = 0;
        std::vector<bandhost::PagePlacement> placements;
        auto document = bandhost::SnapshotDocument::Create(
            std::move(*parsed.top), [&](std::uint64_t id, std::vector<bandhost::PagePlacement> placed) {
                readId = id;
                placements = std::move(placed);
            });
        auto t3 = Clock::now();
        // The marker's steps as the band runs them: the document read on the UI thread,
        // the text work on a worker, the links placed in the document on the UI thread.
        clicktocall::MarkingWork work = clicktocall::TakeMarkingWork(*document);
        auto t4 = Clock::now();
        const std::vector<platform::shell::CallLinkPlacement> links = clicktocall::FindCallLinkPlacements(work, rules);
        work.text = std::u16string();
        auto t5 = Clock::now();
        const clicktocall::MarkResult result = clicktocall::PlaceFoundLinks(*document, work.kind, links);
        auto t5b = Clock::now();
        if (result != clicktocall::MarkResult::Marked) {
            std::cerr << "the page was not marked\n";
            return 2;
        }
        // Writing: the script built (here; bandhost builds it on a worker) and the page's
        // work. The page is not read again: the document took the links into its own text.
        const QString request = bandhost::PlaceScript(readId, placements);
        auto t6 = Clock::now();
        const QVariant writeAnswer = RunScript(page, request, world);
        auto t7 = Clock::now();
        if (!writeAnswer.toString().startsWith(QStringLiteral("{\"written\":true,\"skipped\":0,"))) {
            std::cerr << "the links were not all written: " << writeAnswer.toString().toStdString() << '\n';
            return 2;
        }
        auto t8 = Clock::now();
        out << "steps " << textLength << ' ' << Milliseconds(t1 - t0) << ' ' << Milliseconds(t2 - t1) << ' '
            << Milliseconds(t3 - t2) << ' ' << Milliseconds((t4 - t3) + (t5b - t5)) << ' ' << Milliseconds(t5 - t4)
            << ' ' << Milliseconds(t6 - t5b) << ' ' << Milliseconds(t7 - t6) << ' ' << Milliseconds(t8 - t7) << ' '
            << placements.size() << '\n';
    }
    browser.Shutdown();
    return 0;
}

// ---------------------------------------------------------------------------------
// The driver

std::string RunChild(const std::string& setUp, int loads) {
    char outPattern[] = "/tmp/bandhost-bench-out-XXXXXX";
    const int fd = ::mkstemp(outPattern);
    ::close(fd);
    std::vector<std::string> arguments = {"/proc/self/exe", "--child=" + setUp, "--out=" + std::string(outPattern),
                                          "--loads=" + std::to_string(loads)};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) == 0) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    std::ifstream in(outPattern);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(outPattern);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "set-up " << setUp << " failed (status " << status << ")\n";
    }
    return text;
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Max(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

struct SetUpResults {
    std::map<std::string, std::vector<double>> finished, settled, block;
    std::map<std::string, int> links;
    std::vector<double> rss, hwm, helpers, anonymous;
};

int Drive(int rounds, int loads) {
    const std::vector<std::pair<std::string, std::string>> setUps = {
        {"engine", "bare engine page"},
        {"host", "bandhost, no band"},
        {"off", "band, click-to-call off"},
        {"on", "band, click-to-call on"},
    };
    std::map<std::string, SetUpResults> results;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& [setUp, title] : setUps) {
            std::istringstream lines(RunChild(setUp, loads));
            std::string kind;
            while (lines >> kind) {
                SetUpResults& r = results[setUp];
                if (kind == "load") {
                    std::string page;
                    double finished = 0, settled = 0, block = 0;
                    int links = 0;
                    lines >> page >> finished >> settled >> block >> links;
                    r.finished[page].push_back(finished);
                    r.settled[page].push_back(settled);
                    r.block[page].push_back(block);
                    r.links[page] = links;
                } else if (kind == "rss") {
                    double rss = 0, hwm = 0, helpers = 0, anonymous = 0;
                    lines >> rss >> hwm >> helpers >> anonymous;
                    r.rss.push_back(rss / 1024);
                    r.anonymous.push_back(anonymous / 1024);
                    r.hwm.push_back(hwm / 1024);
                    r.helpers.push_back(helpers / 1024);
                }
            }
        }
    }

    std::printf("Page loads in bandhost, offscreen: %d rounds, %d loads of each page per set-up and round\n", rounds,
                loads);
    std::printf("Time from navigation until the page is complete and the band's writes are in it (median, ms);\n"
                "longest UI-thread block while loading (worst lateness of a 5 ms timer, ms).\n\n");
    for (const auto& [page, bytes] : kPages) {
        std::printf("%s page\n", page.c_str());
        std::printf("  %-26s %10s %10s %12s %12s %8s\n", "set-up", "settled", "loaded", "block max", "block med",
                    "links");
        for (const auto& [setUp, title] : setUps) {
            SetUpResults& r = results[setUp];
            std::printf("  %-26s %10.1f %10.1f %12.1f %12.1f %8d\n", title.c_str(), Median(r.settled[page]),
                        Median(r.finished[page]), Max(r.block[page]), Median(r.block[page]), r.links[page]);
        }
        const double host = Median(results["host"].settled[page]);
        const double engine = Median(results["engine"].settled[page]);
        const auto ratio = [&](const std::string& setUp, double base) {
            return base > 0 ? Median(results[setUp].settled[page]) / base : 0.0;
        };
        std::printf("  ratios against bandhost without the band: click-to-call on %.2fx (target <= 1.2x on 1 MiB), "
                    "off %.2fx (target <= 1.05x)\n",
                    ratio("on", host), ratio("off", host));
        std::printf("  ratios against the bare engine: bandhost without the band %.2fx, click-to-call on %.2fx\n\n",
                    ratio("host", engine), ratio("on", engine));
    }
    std::printf("Memory after the loads (median over rounds, MiB): browser process resident, its high-water mark,\n"
                "and the engine's helper processes summed (renderer, GPU, utility; shared pages counted in each)\n");
    std::printf("  %-26s %10s %10s %12s\n", "set-up", "rss", "peak", "helpers");
    for (const auto& [setUp, title] : setUps) {
        SetUpResults& r = results[setUp];
        std::printf("  %-26s %10.1f %10.1f %12.1f\n", title.c_str(), Median(r.rss), Median(r.hwm), Median(r.helpers));
    }
    std::printf("  the band adds (click-to-call on, against no band): %.1f MiB resident, %.1f MiB peak in the browser "
                "process, %.1f MiB in the helpers (target: at most 15 MiB)\n",
                Median(results["on"].rss) - Median(results["host"].rss),
                Median(results["on"].hwm) - Median(results["host"].hwm),
                Median(results["on"].helpers) - Median(results["host"].helpers));
    // The rest of the resident growth is pages of shared libraries the module maps (the
    // HTTP and TLS libraries above all), which the system shares and can drop.
    std::printf("  of the resident growth, private memory (anonymous pages): %.1f MiB\n\n",
                Median(results["on"].anonymous) - Median(results["host"].anonymous));

    // The steps of the band's work on the 1 MiB page.
    std::istringstream lines(RunChild("steps", loads));
    std::string kind;
    std::vector<std::vector<double>> steps(10);
    while (lines >> kind) {
        if (kind != "steps") {
            continue;
        }
        for (auto& column : steps) {
            double value = 0;
            lines >> value;
            column.push_back(value);
        }
    }
    if (!steps[0].empty()) {
        std::printf("The band's work on the 1 MiB page, step by step (median of %zu, ms; UI = on the UI thread):\n",
                    steps[0].size());
        std::printf("  page text read: %.0f characters; links put in: %.0f\n", Median(steps[0]), Median(steps[9]));
        std::printf("  read: reader script in the page and its answer back   %8.1f\n", Median(steps[1]));
        std::printf("  read: answer parsed and checked             (worker)  %8.1f\n", Median(steps[2]));
        std::printf("  read: document made from the snapshot           (UI)  %8.1f\n", Median(steps[3]));
        std::printf("  mark: document read, links placed in it     (UI)  %8.1f\n", Median(steps[4]));
        std::printf("  mark: text work                         (worker)  %8.1f\n", Median(steps[5]));
        std::printf("  write: request built                    (worker)  %8.1f\n", Median(steps[6]));
        std::printf("  write: links put in, in the page (in-page time)  %8.1f\n", Median(steps[7]));
        std::printf("  write: answer checked                       (UI)  %8.1f\n", Median(steps[8]));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string child;
    std::string outFile;
    int loads = 4;
    int rounds = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--child=", 0) == 0) {
            child = argument.substr(8);
        } else if (argument.rfind("--out=", 0) == 0) {
            outFile = argument.substr(6);
        } else if (argument.rfind("--loads=", 0) == 0) {
            loads = std::max(1, std::atoi(argument.c_str() + 8));
        } else if (argument.rfind("--rounds=", 0) == 0) {
            rounds = std::max(1, std::atoi(argument.c_str() + 9));
        } else {
            std::cerr << "usage: " << argv[0] << " [--rounds=N] [--loads=N]\n";
            return 1;
        }
    }
    if (child.empty()) {
        return Drive(rounds, loads);
    }
    std::ofstream out(outFile);
    int qtArgc = 1;
    if (child == "steps") {
        return RunSteps(loads, out, qtArgc, argv);
    }
    return RunLoads(child, loads, out, qtArgc, argv);
}
