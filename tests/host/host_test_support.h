#pragma once

#include <QString>
#include <QVariant>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/com/guid.h"
#include "platform/shell/com_ptr.h"
#include "tests/host/test_band_probe.h"

class QWebEnginePage;

namespace httplib {
class Server;
}

namespace bandhost {
class BrowserWindow;
}

// What the host tests share: pages on loopback, bounded waits, band registration.
namespace hosttest {

// Serves pages from memory on 127.0.0.1 (a port of its own: two servers are two sites).
class PageServer {
public:
    PageServer();
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    void Add(const std::string& path, const std::string& html);
    // Served as an attachment the browser downloads, under the name the site suggests.
    void AddDownload(const std::string& path, const std::string& bytes, const std::string& suggestedName);
    std::string Url(const std::string& path) const;
    QString QUrlText(const std::string& path) const { return QString::fromStdString(Url(path)); }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    struct Page {
        std::string body;
        std::string attachmentName;  // empty for a page
    };
    std::map<std::string, Page> m_pages;
};

// Processes events until the condition holds or the time is up; true when it held.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Runs a script in the page (the page's own world) and waits for its result.
QVariant RunScript(QWebEnginePage* page, const QString& script);

// The built test band and the library without entry points (paths from the build).
std::filesystem::path TestBandModule();
std::filesystem::path PlainLibrary();

// Registers the test band as an installer would: loads the module, calls its
// DllRegisterServer and unloads it again.
bool RegisterTestBand();
// Registers a band class by hand, for modules that cannot register themselves.
void RegisterBandClass(const platform::com::CLSID& clsid, const std::filesystem::path& module,
                       const std::u16string& title);

// The test band of a window, or none.
platform::shell::ComPtr<ITestBandProbe> Probe(bandhost::BrowserWindow* window);

// UTF-16 texts in assertions.
std::string Utf8(std::u16string_view text);

}  // namespace hosttest
