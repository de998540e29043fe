#include "devservice/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_dir.h"

namespace {

using namespace devservice;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_store = Store::Open(m_dir / "service.db", &error);
        ASSERT_TRUE(m_store) << error;
    }

    std::unique_ptr<Store> Reopen() {
        m_store.reset();
        return Store::Open(m_dir / "service.db", nullptr);
    }

    relaystrip::test::TempDir m_dir;
    std::unique_ptr<Store> m_store;
};

TEST_F(StoreTest, PasswordsAreKeptOnlyAsSaltedHashes) {
    ASSERT_TRUE(m_store->AddAccount("912@d", "correct horse", 1000));
    ASSERT_TRUE(m_store->AddAccount("913@d", "correct horse", 1000));
    EXPECT_TRUE(m_store->Authenticate("912@d", "correct horse"));
    EXPECT_FALSE(m_store->Authenticate("912@d", "correct hors"));
    EXPECT_FALSE(m_store->Authenticate("914@d", "correct horse"));
    m_store.reset();
    const std::string file = relaystrip::test::ReadFileBytes(m_dir / "service.db") +
                             relaystrip::test::ReadFileBytes(m_dir / "service.db-wal");
    EXPECT_EQ(file.find("correct horse"), std::string::npos);
}

TEST_F(StoreTest, AddingAnAccountAgainResetsItsPassword) {
    ASSERT_TRUE(m_store->AddAccount("912@d", "old", 1000));
    ASSERT_TRUE(m_store->AddAccount("912@d", "new", 1000));
    EXPECT_FALSE(m_store->Authenticate("912@d", "old"));
    EXPECT_TRUE(m_store->Authenticate("912@d", "new"));
    EXPECT_EQ(m_store->AccountKeys(), std::vector<std::string>{"912@d"});
}

TEST_F(StoreTest, AddressBookRoundTripSurvivesReopening) {
    ASSERT_TRUE(m_store->AddAccount("912@d", "pw", 1000));
    ContactRecord ana{-1, 1, "Ana", "913@d", "Maria", "Silva", 0,
                      {{-1, "home:fixed", "213"}, {-1, "work:fixed", ""}, {-1, "work:fax", "214"}}};
    const long anaId = m_store->AddContact("912@d", ana);
    const long bobId = m_store->AddContact("912@d", {-1, 1, "Bob", "", "", "", 0, {}});
    const long otherId = m_store->AddContact("999@d", {-1, 1, "Other", "", "", "", 0, {}});
    ASSERT_GT(anaId, 0);
    ASSERT_GT(bobId, anaId);
    ASSERT_GT(otherId, bobId);

    ana.id = anaId;
    ana.nick = "Ana Maria";
    ana.phones = {{-1, "home:fixed", "222"}};
    ASSERT_TRUE(m_store->UpdateContact("912@d", ana));
    EXPECT_FALSE(m_store->UpdateContact("999@d", ana));  // not that account's contact
    EXPECT_TRUE(m_store->DeleteContact("912@d", bobId));
    EXPECT_FALSE(m_store->DeleteContact("912@d", bobId));

    auto store = Reopen();
    ASSERT_TRUE(store);
    const auto contacts = store->Contacts("912@d");
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].id, anaId);
    EXPECT_EQ(contacts[0].nick, "Ana Maria");
    EXPECT_EQ(contacts[0].sync, 2);
    EXPECT_EQ(contacts[0].given, "Maria");
    ASSERT_EQ(contacts[0].phones.size(), 1u);
    EXPECT_EQ(contacts[0].phones[0].type, "home:fixed");
    EXPECT_EQ(contacts[0].phones[0].number, "222");
    EXPECT_GT(contacts[0].phones[0].id, 0);
    EXPECT_EQ(store->Contacts("999@d").size(), 1u);
}

TEST_F(StoreTest, OutboxKeepsMessagesWithBinaryParts) {
    SmsRecord sms;
    sms.account = "912@d";
    sms.recipients = "913;914;";
    sms.text = "Ol\xC3\xA1 '; DROP TABLE sms; --";
    ASSERT_GT(m_store->StoreSms(sms), 0);
    MmsRecord mms;
    mms.account = "912@d";
    mms.from = "+351912@d/TYPE=EMAIL";
    mms.to = {"+351913@d/TYPE=EMAIL", "+351914@d/TYPE=EMAIL"};
    mms.subject = "s";
    mms.transactionId = "4100";
    mms.parts = {{"A0.txt", "text/plain", 106, "", "hi"}, {"img.png", "image/png", 0, "", std::string("\x89PNG\0\0\x01", 7)}};
    ASSERT_GT(m_store->StoreMms(mms), 0);

    auto store = Reopen();
    const auto smsOut = store->SmsOutbox();
    ASSERT_EQ(smsOut.size(), 1u);
    EXPECT_EQ(smsOut[0].text, sms.text);
    EXPECT_EQ(smsOut[0].recipients, "913;914;");
    EXPECT_GT(smsOut[0].time, 0);
    const auto mmsOut = store->MmsOutbox();
    ASSERT_EQ(mmsOut.size(), 1u);
    EXPECT_EQ(mmsOut[0].to, mms.to);
    EXPECT_EQ(mmsOut[0].transactionId, "4100");
    ASSERT_EQ(mmsOut[0].parts.size(), 2u);
    EXPECT_EQ(mmsOut[0].parts[0].charset, 106);
    EXPECT_EQ(mmsOut[0].parts[1].data, mms.parts[1].data);
    EXPECT_EQ(mmsOut[0].parts[1].name, "img.png");
}

TEST_F(StoreTest, FaultsVersionAndMmsAnswerAreSettings) {
    ASSERT_TRUE(m_store->AddAccount("912@d", "pw", 1000));
    EXPECT_EQ(m_store->GlobalFault(), Fault::None);
    m_store->SetGlobalFault(Fault::Stall);
    EXPECT_EQ(m_store->GlobalFault(), Fault::Stall);
    EXPECT_TRUE(m_store->SetFault("912@d", Fault::Refuse));
    EXPECT_FALSE(m_store->SetFault("nobody@d", Fault::Refuse));
    EXPECT_TRUE(m_store->SetMmsAnswer("912@d", MmsAnswer::Refuse500, "9"));
    const auto account = m_store->Account("912@d");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->fault, Fault::Refuse);
    EXPECT_EQ(account->mmsAnswer, MmsAnswer::Refuse500);
    EXPECT_EQ(account->mmsReason, "9");

    EXPECT_EQ(m_store->VersionInfo().current, "2.0.46");
    m_store->SetVersionInfo({"2.0.47", "1.9.9", "http://h/dl/Setup_2_1.exe", "20240101"});
    EXPECT_EQ(Reopen()->VersionInfo().url, "http://h/dl/Setup_2_1.exe");
}

TEST(FaultNames, RoundTrip) {
    for (Fault f : {Fault::None, Fault::Refuse, Fault::Status500, Fault::EmptyOk, Fault::Stall,
                    Fault::CloseConnection, Fault::Trickle}) {
        EXPECT_EQ(ParseFault(FaultName(f)), f);
    }
    EXPECT_FALSE(ParseFault("sometimes"));
    for (MmsAnswer a : {MmsAnswer::Accept, MmsAnswer::Refuse200, MmsAnswer::Refuse500}) {
        EXPECT_EQ(ParseMmsAnswer(MmsAnswerName(a)), a);
    }
}

unsigned ModeOf(const std::filesystem::path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

TEST(StoreOpen, DatabaseIsPrivateToItsOwner) {
    relaystrip::test::TempDir dir;
    const auto file = dir / "made" / "here" / "service.db";
    {
        std::string error;
        auto store = Store::Open(file, &error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->AddAccount("912@d", "pw", 1000));
        EXPECT_EQ(ModeOf(dir / "made"), 0700u);
        EXPECT_EQ(ModeOf(dir / "made" / "here"), 0700u);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const std::filesystem::path part = file.string() + suffix;
            ASSERT_TRUE(std::filesystem::exists(part)) << part;
            EXPECT_EQ(ModeOf(part), 0600u) << part;
        }
    }
    // A file an earlier version left readable to everyone is closed to them.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_TRUE(Store::Open(file, nullptr));
    EXPECT_EQ(ModeOf(file), 0600u);
}

TEST(StoreOpen, UnwritablePlaceFails) {
    std::string error;
    EXPECT_FALSE(Store::Open("/proc/no-such-dir/x.db", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
