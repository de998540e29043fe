/*
 * Tests W3Client's address parsing, request framing, status classes, time-outs, TLS trust and
 * DownloadToFile against a DevServiceFixture on a free port. Most tests send through Exchange and
 * then inspect the raw bytes the fixture recorded with LastRequest, so they check what went on the
 * wire and not only what came back. Faults set per account make the service refuse, fail, stall,
 * trickle or close the connection; stalled handlers are freed with ReleaseStalls before the
 * fixture is destroyed. The TLS fixture clears the extra certificate file before and after each
 * test because the static SetExtraCertificateFile setting is not tied to one client.
 */
#include "service/w3client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/settings_key.h"
#include "config/text_table.h"
#include "devservice/testing/dev_service_fixture.h"
#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "service/protocol.h"
#include "tests/service/service_exchange.h"
#include "tests/support/temp_dir.h"

namespace {

using devservice::DevServiceFixture;
using devservice::Fault;
using relaystrip::test::Exchange;
using relaystrip::test::ExchangeRequest;

constexpr const char* kLogin = "912345678@sms.corvane.example";

devservice::FixtureOptions TlsOptions() {
    devservice::FixtureOptions options;
    options.tls = true;
    return options;
}

devservice::FixtureOptions FilesOptions(const std::filesystem::path& folder) {
    devservice::FixtureOptions options;
    options.filesFolder = folder;
    return options;
}

TEST(W3ClientParseAddress, FollowsTheAddressRules) {
    struct Case {
        const char* address;
        const char* scheme;
        int schemeValue;
        const char* host;
        int port;
        const char* path;
        const char* user;
        const char* password;
    };
    // schemeValue is 2 for https, 1 for http, 0 for ftp and -1 for an unknown scheme. A missing
    // scheme means http; default ports are 443, 80 and 21, with 80 for an unknown scheme. A port
    // beyond range, such as 99999, becomes 0, the path defaults to "/" and keeps its query, and
    // user and password are taken from before '@'.
    const Case cases[] = {
        {"https://host:8443/mcg/mcg", "https", 2, "host", 8443, "/mcg/mcg", "", ""},
        {"https://host/", "https", 2, "host", 443, "/", "", ""},
        {"http://host", "http", 1, "host", 80, "/", "", ""},
        {"host/x", "http", 1, "host", 80, "/x", "", ""},
        {"host:8080/x", "http", 1, "host", 8080, "/x", "", ""},
        {"ftp://files", "ftp", 0, "files", 21, "/", "", ""},
        {"http://ann:secret@h:81/p?q", "http", 1, "h", 81, "/p?q", "ann", "secret"},
        {"http://ann@h", "http", 1, "h", 80, "/", "ann", ""},
        {"gopher://h/", "gopher", -1, "h", 80, "/", "", ""},
        {"http://h:99999/", "http", 1, "h", 0, "/", "", ""},
    };
    for (const Case& c : cases) {
        const W3Client::Address a = W3Client::ParseAddress(c.address);
        EXPECT_EQ(a.scheme, c.scheme) << c.address;
        EXPECT_EQ(a.schemeValue, c.schemeValue) << c.address;
        EXPECT_EQ(a.host, c.host) << c.address;
        EXPECT_EQ(a.port, c.port) << c.address;
        EXPECT_EQ(a.path, c.path) << c.address;
        EXPECT_EQ(a.user, c.user) << c.address;
        EXPECT_EQ(a.password, c.password) << c.address;
    }
}

// Connect refuses an empty address, an ftp one and one with no host; afterwards Request fails,
// Response returns 0 and QueryStatus reports 404, the same value a failed request leaves.
TEST(W3Client, ConnectRefusesAddressesItCannotServe) {
    W3Client client(1000);
    EXPECT_FALSE(client.Connect("", {}, {}, kServiceAgent));
    EXPECT_FALSE(client.Connect("ftp://127.0.0.1/", {}, {}, kServiceAgent));
    EXPECT_FALSE(client.Connect("http://:80/", {}, {}, kServiceAgent));
    EXPECT_FALSE(client.Request("mcg/mcg"));
    char buffer[16];
    EXPECT_EQ(client.Response(buffer, sizeof buffer), 0u);
    EXPECT_EQ(client.QueryStatus(), 404);
}

class W3ClientAgainstService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_service.Started()) << m_service.Error();
        ASSERT_TRUE(m_service.AddAccount(kLogin, "pw"));
    }

    // The VersionInfo document needs no credentials, so it suits tests that need only some valid
    // request.
    ExchangeRequest Request(std::string form = BuildVersionInfo()) {
        ExchangeRequest r;
        r.base = m_service.ServiceBase();
        r.formArgument = std::move(form);
        return r;
    }

    std::string ListDocument() { return BuildListContactsPhones(u"+351912345678@sms.corvane.example", u"pw"); }

    DevServiceFixture m_service;
};

TEST_F(W3ClientAgainstService, FormPostIsFramedAsTheServiceExpects) {
    const std::string document = ListDocument();
    const auto result = Exchange(Request(document));
    ASSERT_TRUE(result.sent);
    // Status is the HTTP status class, so 2 stands for any 2xx.
    EXPECT_EQ(result.status, 2);

    const std::string raw = m_service.LastRequest();
    const std::size_t headerEnd = raw.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos) << raw;
    // Keeping the CRLF of the last header lets every header search below be anchored as "\r\nName:
    // value\r\n".
    const std::string head = raw.substr(0, headerEnd + 2);
    EXPECT_EQ(head.rfind("POST /mcg/mcg HTTP/1.0\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nAccept: */*\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: Mozilla/4.0 (compatible; ) / Toolbar\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(document.size()) + "\r\n"), std::string::npos);
    // The client never adds an Expect header of its own; the next test shows one added by hand is
    // sent.
    EXPECT_EQ(head.find("Expect"), std::string::npos) << head;
    EXPECT_EQ(raw.substr(headerEnd + 4), document);  // byte for byte, nothing URL-encoded
}

TEST_F(W3ClientAgainstService, RawBodyExtraHeadersAndContentTypeGoInOrder) {
    // The explicit length of 13 keeps the embedded zero byte and what follows; splitting the
    // literal after "\x98" stops the hex escape from swallowing the digits 4100.
    const std::string body("\x8C\x80\x98" "4100\x00 & = %", 13);
    auto request = Request();
    request.path = "mcg/mcg?action=sendmms";
    request.rawBody = &body;
    request.contentTypeLine = "Content-Type: application/vnd.wap.mms-message \r\n";
    // Each extra header carries its own CRLF and goes out in the order added, and the content-type
    // line comes after all of them.
    request.extraHeaders = {"login: +351912345678@sms.corvane.example\r\n", "password: pw\r\n",
                            "Expect: 100-continue\r\n"};
    const auto result = Exchange(request);
    ASSERT_TRUE(result.sent);

    const std::string raw = m_service.LastRequest();
    const std::size_t headerEnd = raw.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    const std::string head = raw.substr(0, headerEnd + 2);
    EXPECT_EQ(head.rfind("POST /mcg/mcg?action=sendmms HTTP/1.0\r\n", 0), 0u) << head;
    const std::size_t login = head.find("\r\nlogin: +351912345678@sms.corvane.example\r\n");
    const std::size_t password = head.find("\r\npassword: pw\r\n");
    const std::size_t expect = head.find("\r\nExpect: 100-continue\r\n");
    const std::size_t type = head.find("\r\nContent-Type: application/vnd.wap.mms-message");
    ASSERT_NE(login, std::string::npos) << head;
    EXPECT_LT(login, password);
    EXPECT_LT(password, expect);
    EXPECT_LT(expect, type);
    EXPECT_EQ(raw.substr(headerEnd + 4), body);
}

TEST_F(W3ClientAgainstService, NamedArgumentsAreJoinedWithoutEncoding) {
    W3Client client(5000);
    ASSERT_TRUE(client.Connect(m_service.ServiceBase(), {}, {}, kServiceAgent));
    client.AddPostArgument("a", "1 2");
    client.AddPostArgument("<doc/>");
    client.AddPostArgument("b", "&");
    ASSERT_TRUE(client.Request("mcg/mcg"));
    const std::string raw = m_service.LastRequest();
    // Named arguments are joined as name=value, unnamed ones as they are, all with '&' and no URL
    // encoding.
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "a=1 2&<doc/>&b=&");
}

TEST_F(W3ClientAgainstService, StatusClassIsTheFirstDigit) {
    struct Case {
        const char* name;
        Fault fault;
        std::string document;
        int status;
        bool emptyBody;
    };
    // Refuse still answers 2 with a body; a malformed document gives 4 with no fault set. The
    // header text always begins with the status line and ends with the blank line.
    const Case cases[] = {
        {"ok", Fault::None, ListDocument(), 2, false},
        {"refused", Fault::Refuse, ListDocument(), 2, false},
        {"server error", Fault::Status500, ListDocument(), 5, false},
        {"empty", Fault::EmptyOk, ListDocument(), 2, true},
        {"bad request", Fault::None, "<not-a-request", 4, false},
    };
    for (const Case& c : cases) {
        m_service.SetFault(kLogin, c.fault);
        const auto result = Exchange(Request(c.document));
        EXPECT_TRUE(result.sent) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.body.empty(), c.emptyBody) << c.name;
        EXPECT_EQ(result.headers.rfind("HTTP/1.", 0), 0u) << c.name;
        EXPECT_EQ(result.headers.substr(result.headers.size() - 4), "\r\n\r\n") << c.name;
    }
}

TEST_F(W3ClientAgainstService, AnswerIsReadInPartsUntilZero) {
    m_service.ImportContacts(kLogin, {{-1, 1, "Ana", "912@x", "", "", 0, {{-1, "home:fixed", "912"}}}});
    auto request = Request(ListDocument());
    // A 7-byte buffer forces many Response calls, and the joined body must equal the one read with
    // 1024-byte reads.
    request.readSize = 7;
    const auto small = Exchange(request);
    request.readSize = 1024;
    const auto large = Exchange(request);
    EXPECT_EQ(small.body, large.body);
    EXPECT_NE(small.body.find("<nick>QW5h</nick>"), std::string::npos) << small.body;
}

TEST_F(W3ClientAgainstService, StalledAnswerTimesOutAndLeavesNoAnswer) {
    m_service.SetFault(kLogin, Fault::Stall);
    auto request = Request(ListDocument());
    request.timeoutMs = 300;
    const auto result = Exchange(request);
    // Freed after the exchange so the stalled handler can finish before the fixture is destroyed.
    m_service.ReleaseStalls();
    EXPECT_TRUE(result.connected);
    EXPECT_FALSE(result.sent);
    EXPECT_TRUE(result.body.empty());
    EXPECT_EQ(result.status, 404);
}

TEST_F(W3ClientAgainstService, ConfiguredTimeOutStopsAStalledAnswer) {
    TextTable& table = TextTable::Instance();
    const std::u16string saved = table.Get(u"Toolbar.timeout");
    // "250L" is read as 250, so the trailing L is accepted. The saved value is restored before the
    // ASSERT, which returns early on failure and would otherwise leave the changed setting to
    // later tests.
    table.Set(u"Toolbar.timeout", u"250L");
    const long configured = W3Client::ConfiguredTimeout(TextTable::Instance());
    table.Set(u"Toolbar.timeout", saved);
    ASSERT_EQ(configured, 250);

    m_service.SetFault(kLogin, Fault::Stall);
    W3Client client(configured);
    ASSERT_TRUE(client.Connect(m_service.ServiceBase(), {}, {}, kServiceAgent));
    client.AddPostArgument(ListDocument());
    EXPECT_FALSE(client.Request("mcg/mcg"));
    m_service.ReleaseStalls();
}

TEST_F(W3ClientAgainstService, AnswerThatKeepsMovingIsNotCut) {
    // Eight pieces with pauses well under the time-out: longer in total than the
    // time-out, but never stalled for it.
    m_service.SetFault(kLogin, Fault::Trickle);
    m_service.ImportContacts(kLogin, {{-1, 1, "Ana", "912@x", "", "", 0, {}}});
    auto request = Request(ListDocument());
    // The time-out applies to each silent pause, not to the whole answer.
    request.timeoutMs = 1000;
    const auto result = Exchange(request);
    ASSERT_TRUE(result.sent);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(AnswerOutcome(result.body, false, false), 1);
    EXPECT_NE(result.body.find("</response>"), std::string::npos) << result.body;
}

TEST_F(W3ClientAgainstService, ClosedConnectionFailsTheRequest) {
    m_service.SetFault(kLogin, Fault::CloseConnection);
    const auto result = Exchange(Request(ListDocument()));
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.status, 404);
}

TEST_F(W3ClientAgainstService, StoppedServiceFailsTheRequest) {
    const std::string base = m_service.ServiceBase();
    // The fixture is stopped before the exchange, but Connect only prepares, so it still succeeds.
    m_service.Stop();
    ExchangeRequest request;
    request.base = base;
    request.formArgument = BuildVersionInfo();
    request.timeoutMs = 1000;
    const auto result = Exchange(request);
    EXPECT_TRUE(result.connected);  // connecting only prepares; the request meets the dead port
    EXPECT_FALSE(result.sent);
}

class W3ClientTls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_service.Started()) << m_service.Error();
        W3Client::SetExtraCertificateFile({});
    }
    void TearDown() override { W3Client::SetExtraCertificateFile({}); }

    ExchangeRequest Request() {
        ExchangeRequest r;
        r.base = m_service.ServiceBase();
        r.formArgument = BuildVersionInfo();
        return r;
    }

    DevServiceFixture m_service{TlsOptions()};
};

TEST_F(W3ClientTls, UnknownCertificateIsRefused) {
    ASSERT_EQ(m_service.ServiceBase().rfind("https://", 0), 0u);
    const auto result = Exchange(Request());
    EXPECT_FALSE(result.sent);
    // The TLS handshake fails before any HTTP request reaches the service.
    EXPECT_EQ(m_service.RequestCount(), 0u);
}

TEST_F(W3ClientTls, ExtraCaFileFromTheSettingIsTrusted) {
    W3Client::SetExtraCertificateFile(m_service.CaCertificateFile());
    const auto result = Exchange(Request());
    ASSERT_TRUE(result.sent);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.body.find("<curversion>"), std::string::npos);
}

TEST_F(W3ClientTls, ExtraCaFileFromTheEnvironmentIsTrusted) {
    relaystrip::test::ScopedEnv env("RELAYSTRIP_EXTRA_CA", m_service.CaCertificateFile().string());
    EXPECT_TRUE(Exchange(Request()).sent);
}

TEST_F(W3ClientTls, ExtraCaFileFromTheUserSettingsIsTrusted) {
    using namespace platform::registry;
    ASSERT_EQ(CreateKey(Root::CurrentUser, kSettingsKeyPath), kSuccess);
    const std::u16string file = platform::codepage::Utf8ToUtf16(m_service.CaCertificateFile().string());
    ASSERT_EQ(SetValue(Root::CurrentUser, kSettingsKeyPath, W3Client::kExtraCaSetting, Value::String(file)), kSuccess);
    const bool sent = Exchange(Request()).sent;
    // The value is removed before asserting so it cannot leak to later tests; the second exchange,
    // made after the removal, shows that trust is not kept from the first.
    DeleteValue(Root::CurrentUser, kSettingsKeyPath, W3Client::kExtraCaSetting);
    EXPECT_TRUE(sent);
    EXPECT_FALSE(Exchange(Request()).sent);
}

TEST_F(W3ClientTls, AnotherServicesCertificateDoesNotHelp) {
    DevServiceFixture other{TlsOptions()};
    ASSERT_TRUE(other.Started());
    // Each fixture has its own certificate, so trusting another fixture's CA file must not let
    // this exchange through.
    W3Client::SetExtraCertificateFile(other.CaCertificateFile());
    EXPECT_FALSE(Exchange(Request()).sent);
}

class DownloadToFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The file is written before the fixture starts, so it can be served from the first
        // request on.
        relaystrip::test::WriteFileBytes(m_files.Path() / "Setup_2_1.exe", m_payload);
        ASSERT_TRUE(m_service.Started()) << m_service.Error();
    }

    std::size_t FilesIn(const std::filesystem::path& folder) {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
        return n;
    }

    relaystrip::test::TempDir m_files;
    relaystrip::test::TempDir m_target;
    // The explicit length of 22 keeps the embedded zero byte, and the 300000 filler bytes make a
    // large payload.
    std::string m_payload = std::string("MZ\x00\x01 installer bytes\r\n", 22) + std::string(300000, 'x');
    DevServiceFixture m_service{FilesOptions(m_files.Path())};
};

TEST_F(DownloadToFileTest, WritesTheWholeFileUnderItsName) {
    const auto target = m_target.Path() / "Setup_2_1.exe";
    ASSERT_TRUE(DownloadToFile(m_service.FilesUrl("Setup_2_1.exe"), target, 5000));
    EXPECT_EQ(relaystrip::test::ReadFileBytes(target), m_payload);
    EXPECT_EQ(FilesIn(m_target.Path()), 1u);
}

TEST_F(DownloadToFileTest, FailureLeavesNoFile) {
    // A missing file, file and ftp schemes, and text that is no address all fail, and each leaves
    // the target folder empty.
    const std::string urls[] = {
        m_service.FilesUrl("missing.exe"),
        "file://" + (m_files.Path() / "Setup_2_1.exe").string(),
        "ftp://127.0.0.1:" + std::to_string(m_service.Port()) + "/files/Setup_2_1.exe",
        "not a url",
    };
    for (const std::string& url : urls) {
        EXPECT_FALSE(DownloadToFile(url, m_target.Path() / "out.bin", 5000)) << url;
        EXPECT_EQ(FilesIn(m_target.Path()), 0u) << url;
    }
}

TEST_F(DownloadToFileTest, SilentServerTimesOutAndLeavesNoFile) {
    // A listening socket nobody answers on: the connection is made, nothing ever comes.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back. The kernel
    // completes the connection from the listen backlog without any accept, so the client connects
    // and then waits in vain for a reply.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof addr;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/picture.png";
    const bool downloaded = DownloadToFile(url, m_target.Path() / "picture.png", 300);
    ::close(listener);
    EXPECT_FALSE(downloaded);
    EXPECT_EQ(FilesIn(m_target.Path()), 0u);
}

TEST_F(DownloadToFileTest, OversizedDownloadIsAbandoned) {
    // The last argument caps the size at 1000 bytes, far below the payload, so the download is
    // abandoned and the partial file removed.
    EXPECT_FALSE(DownloadToFile(m_service.FilesUrl("Setup_2_1.exe"), m_target.Path() / "out.bin", 5000, 1000));
    EXPECT_EQ(FilesIn(m_target.Path()), 0u);
}

}  // namespace
