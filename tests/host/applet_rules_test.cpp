// The page applet's rules in bandhost that need no page: which sites count as the
// operator's, what a page's arguments become, and the order and end of the call worker.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

#include "host/applet_bridge.h"
#include "host/applet_sites.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

namespace shell = platform::shell;
namespace reg = platform::registry;

namespace {

// Tests three rules of bandhost's page applet that need no page. The first is how an origin string
// reduces to a site. The second is how an operator list, separated by semicolons or spaces,
// matches sites. The third is how a page's JSON arguments become shell variants or are refused
// with a reason. The operator-site test points both registry hives into a fresh temporary folder,
// so a machine value stored there changes later answers only within that test. Each table loop
// streams the failing input after its expectation, so a failure names its case.
TEST(AppletSites, OriginsBecomeSitesAndOpaqueOnesNone) {
    const struct {
        const char* origin;
        const char* site;
    } cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"HTTPS://Shop.Corvane.Example:443", "https://shop.corvane.example"},
        {"http://www.corvane.example:80", "http://www.corvane.example"},
        {"file://", "file://"},
        {"null", ""},
        {"", ""},
        {"data:text/html,hi", ""},
        {"http://evil.example/path", ""},
        {"http://user@evil.example", ""},
        {"javascript:alert(1)", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bandhost::SiteOfOrigin(QString::fromLatin1(c.origin)), QString::fromLatin1(c.site)) << c.origin;
    }
}

TEST(AppletSites, TheOperatorListMatchesSchemeHostAndPort) {
    const QString list = QStringLiteral("https://*.corvane.example; http://127.0.0.1:*  http://portal.example:8080 "
                                        "bad-entry http://*:80 file://");
    const struct {
        const char* site;
        bool listed;
    } cases[] = {
        {"https://corvane.example", true},
        {"https://shop.corvane.example", true},
        {"https://a.b.corvane.example", true},
        {"http://shop.corvane.example", false},           // another scheme
        {"https://evilcorvane.example", false},           // not under the name
        {"https://corvane.example.evil.example", false},
        {"http://127.0.0.1:5000", true},
        {"http://127.0.0.1", true},
        {"http://127.0.0.2:5000", false},
        {"http://portal.example:8080", true},
        {"http://portal.example", false},                 // the usual port is another site
        {"file://", true},
        {"", false},
    };
    for (const auto& c : cases) {
        // By the cases, "*." matches the bare name and subdomains at any depth, but only on a
        // label boundary and only with the same scheme. A ":*" port matches any port, including
        // the implied one when none is written. A written port must match exactly. The empty site
        // is never listed.
        EXPECT_EQ(bandhost::SiteListContains(list, QString::fromLatin1(c.site)), c.listed) << c.site;
    }
}

TEST(AppletSites, TheOperatorListIsAMachineSettingWithADefaultAndAllowedSitesAreRemembered) {
    // Both hives live in this test's temporary folder, so the first answers below come from no
    // stored value, and what RememberSite writes is gone when the test ends.
    relaystrip::test::TempDir home;
    relaystrip::test::ScopedEnv userHive{"ORLIX_USER_HIVE", (home / "user.db").string()};
    relaystrip::test::ScopedEnv machineHive{"ORLIX_MACHINE_HIVE", (home / "machine.db").string()};
    // With no machine value stored, a default list applies. It covers the shown https site and the
    // loopback address by number, but not "localhost" by name.
    EXPECT_TRUE(bandhost::IsOperatorSite(QStringLiteral("https://www.corvane.example")));
    EXPECT_TRUE(bandhost::IsOperatorSite(QStringLiteral("http://127.0.0.1:41234")));
    EXPECT_FALSE(bandhost::IsOperatorSite(QStringLiteral("http://localhost:41234")));

    // A stored machine value replaces the default rather than adding to it. The new site becomes
    // listed, and the loopback address, listed a moment ago, no longer is.
    ASSERT_EQ(reg::CreateKey(reg::Root::LocalMachine, bandhost::kHostKey), reg::kSuccess);
    ASSERT_EQ(reg::SetValue(reg::Root::LocalMachine, bandhost::kHostKey, bandhost::kOperatorSitesValue,
                            reg::Value::String(u"https://portal.example")),
              reg::kSuccess);
    EXPECT_TRUE(bandhost::IsOperatorSite(QStringLiteral("https://portal.example")));
    EXPECT_FALSE(bandhost::IsOperatorSite(QStringLiteral("http://127.0.0.1:41234")));

    const QString site = QStringLiteral("http://localhost:41234");
    EXPECT_FALSE(bandhost::IsRememberedSite(site));
    // Remembering holds for the exact site only: the same host on another port stays unremembered.
    // An empty site is refused, with RememberSite returning false.
    EXPECT_TRUE(bandhost::RememberSite(site));
    EXPECT_TRUE(bandhost::IsRememberedSite(site));
    EXPECT_FALSE(bandhost::IsRememberedSite(QStringLiteral("http://localhost:41235")));
    EXPECT_FALSE(bandhost::RememberSite(QString()));
}

TEST(AppletArguments, PageValuesBecomeTheApplicationsOrAreRefused) {
    // Wraps the JSON text as the value of key "a" in an object, so that arrays and top-level
    // scalars alike reach AppletArguments as a QJsonValue.
    const auto parse = [](const char* json) {
        return QJsonDocument::fromJson(QByteArray("{\"a\":") + json + "}").object().value(QStringLiteral("a"));
    };
    QString problem;
    auto converted = bandhost::AppletArguments(parse(R"(["Olá", ""])"), problem);
    ASSERT_TRUE(converted);
    EXPECT_EQ(*converted, (std::vector<shell::Variant>{std::u16string(u"Olá"), std::u16string()}));
    // The failure note ties this refusal to the count of three elements. The next call, with two
    // elements, passes.
    converted = bandhost::AppletArguments(parse("[true, -7, null]"), problem);
    EXPECT_FALSE(converted) << "three arguments";
    converted = bandhost::AppletArguments(parse("[true, -7]"), problem);
    ASSERT_TRUE(converted);
    // Booleans stay booleans, and whole JSON numbers become 32-bit integers, so -7 arrives as
    // std::int32_t -7. Non-ASCII text and the empty string come through as UTF-16 strings
    // unchanged.
    EXPECT_EQ(*converted, (std::vector<shell::Variant>{true, std::int32_t{-7}}));
    // Refused inputs are a fraction, a whole number beyond 32 bits (1e12), an object, a nested
    // array, and any top level that is not an array. Each refusal must also fill problem. problem
    // is cleared first, so a message left by an earlier call cannot satisfy the check.
    for (const char* refused : {"[1.5]", "[1e12]", "[{}]", "[[\"x\"]]", "\"text\"", "{}", "7"}) {
        problem.clear();
        EXPECT_FALSE(bandhost::AppletArguments(parse(refused), problem)) << refused;
        EXPECT_FALSE(problem.isEmpty()) << refused;
    }
    // Checks the length boundary: a string of exactly kMaxAppletArgumentLength characters passes,
    // and one character more is refused. These calls pass a QJsonArray, which converts to the
    // QJsonValue the function takes.
    const QJsonArray huge{QString(bandhost::kMaxAppletArgumentLength + 1, QLatin1Char('x'))};
    EXPECT_FALSE(bandhost::AppletArguments(huge, problem));
    const QJsonArray longest{QString(bandhost::kMaxAppletArgumentLength, QLatin1Char('x'))};
    EXPECT_TRUE(bandhost::AppletArguments(longest, problem));
}

}  // namespace
