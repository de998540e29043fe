/*
 * Supplies what the host tests share: an HTTP server on loopback that answers GET requests from an
 * in-memory map of paths to bodies, either as UTF-8 HTML or as an octet-stream attachment, a
 * bounded event-processing wait with a script runner built on it, and ways to put a test band into
 * the registry. The band is registered either through its own registration entry point or by
 * writing the class and toolbar keys directly. The server's map is guarded by a mutex because the
 * listening thread reads it while the test thread adds pages. Probe finds the test band in a
 * window and hands back its probe interface.
 */
#include "tests/host/host_test_support.h"

#include <dlfcn.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWebEnginePage>
#include <QtTest/QTest>

#include "host/browser_window.h"
#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "platform/shell/module_entry_points.h"

namespace hosttest {

namespace reg = platform::registry;
namespace com = platform::com;

// The route matches every path. The handler holds m_mutex for the whole lookup and response, so a
// concurrent Add cannot replace the entry while its body is copied out. Unknown paths get a 404
// with a short plain-text body.
PageServer::PageServer() : m_server(std::make_unique<httplib::Server>()) {
    m_server->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        auto at = m_pages.find(request.path);
        if (at == m_pages.end()) {
            response.status = 404;
            response.set_content("not here", "text/plain");
            return;
        }
        // An empty attachment name marks an ordinary page, so AddDownload given an empty suggested
        // name serves the bytes as HTML.
        if (at->second.attachmentName.empty()) {
            response.set_content(at->second.body, "text/html; charset=utf-8");
        } else {
            response.set_header("Content-Disposition", "attachment; filename=\"" + at->second.attachmentName + "\"");
            response.set_content(at->second.body, "application/octet-stream");
        }
    });
    // Binding in the constructor means m_port is known when the constructor returns, so Url works
    // at once, and each server gets a port of its own.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

// stop makes listen_after_bind return; joining before stopping would block forever.
PageServer::~PageServer() {
    m_server->stop();
    m_thread.join();
}

// Adding under a path already present replaces its entry for later requests.
void PageServer::Add(const std::string& path, const std::string& html) {
    std::lock_guard lock(m_mutex);
    m_pages[path] = {html, {}};
}

void PageServer::AddDownload(const std::string& path, const std::string& bytes, const std::string& suggestedName) {
    std::lock_guard lock(m_mutex);
    m_pages[path] = {bytes, suggestedName};
}

// No lock is needed: m_port is written only in the constructor.
std::string PageServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// qWaitFor keeps processing events while it polls the condition; the limit is narrowed to int
// milliseconds.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
}

QVariant RunScript(QWebEnginePage* page, const QString& script) {
    // The callback's state is held by shared pointers so it stays valid if the script answers
    // after a timed-out wait has returned. In that case the default, invalid QVariant is returned.
    auto result = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    page->runJavaScript(script, 0, [result, done](const QVariant& value) {
        *result = value;
        *done = true;
    });
    WaitFor([done] { return *done; });
    return *result;
}

std::filesystem::path TestBandModule() { return HOST_TEST_BAND_PATH; }
std::filesystem::path PlainLibrary() { return HOST_TEST_PLAIN_LIBRARY_PATH; }

bool RegisterTestBand() {
    // On a thread of its own: the registry keeps a per-thread connection cache, and a
    // module holding a thread's cache cannot be unloaded until that thread ends. The
    // host's unloading, which a test checks, must not find it held by this thread.
    bool ok = false;
    // ok is captured by reference, which holds because the thread is joined before ok is read. A
    // failed dlopen, a missing entry point or a result other than S_OK all leave ok false.
    std::thread registration([&ok] {
        void* module = dlopen(TestBandModule().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            return;
        }
        auto registerServer = reinterpret_cast<platform::shell::DllRegisterServerFunction>(
            dlsym(module, platform::shell::kDllRegisterServerName));
        ok = registerServer != nullptr && registerServer() == com::S_OK;
        dlclose(module);
    });
    registration.join();
    return ok;
}

void RegisterBandClass(const com::CLSID& clsid, const std::filesystem::path& module, const std::u16string& title) {
    // The class key names the module as the class's in-process server under ClassesRoot; the
    // toolbar key under LocalMachine lists the class id with the title as its value.
    const std::u16string clsidKey = u"CLSID\\" + com::GuidToU16String(clsid);
    const std::u16string toolbarKey = u"Software\\Microsoft\\Internet Explorer\\Toolbar";
    reg::CreateKey(reg::Root::ClassesRoot, clsidKey + u"\\InprocServer32");
    reg::SetValue(reg::Root::ClassesRoot, clsidKey + u"\\InprocServer32", u"",
                  reg::Value::String(platform::codepage::Utf8ToUtf16(module.string())));
    reg::CreateKey(reg::Root::LocalMachine, toolbarKey);
    reg::SetValue(reg::Root::LocalMachine, toolbarKey, com::GuidToU16String(clsid), reg::Value::String(title));
}

platform::shell::ComPtr<ITestBandProbe> Probe(bandhost::BrowserWindow* window) {
    // A null window or a window without a band of CLSID_TestBand gives a null pointer; callers
    // test the result before use.
    bandhost::BandSlot* slot = window != nullptr ? window->FindBand(CLSID_TestBand) : nullptr;
    if (slot == nullptr) {
        return nullptr;
    }
    return slot->band.As<ITestBandProbe>();
}

std::string Utf8(std::u16string_view text) { return platform::codepage::Utf16ToUtf8(text); }

}  // namespace hosttest
