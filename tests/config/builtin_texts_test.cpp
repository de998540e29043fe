/*
 * Checks the Portuguese and English built-in text sets that a TextTable falls back on. Each set is
 * compared against the shared list of language keys for coverage and duplicates. Every text is run
 * through the code page and the table's length limit. A table of quoted texts is read back through
 * a TextTable exactly as the toolbar would show it. The last tests cover how a profile language
 * code picks a set and what a freshly built table returns before any language file is read.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/builtin_texts.h"
#include "config/text_table.h"
#include "platform/codepage/codepage.h"
#include "tests/config/language_key_list.h"

namespace {

using platform::codepage::Utf16ToUtf8;
using platform::codepage::Utf8ToUtf16;

// Keys go into a std::map with emplace, which keeps the first text when a key repeats. A map
// smaller than the span is therefore how the tests below detect a duplicate key.
std::map<std::string, std::string> AsMap(std::span<const BuiltInText> texts) {
    std::map<std::string, std::string> map;
    for (const BuiltInText& text : texts) {
        map.emplace(text.key, text.textUtf8);
    }
    return map;
}

// A table holding one built-in set as the toolbar would, read back through Get.
std::optional<std::string> ShownText(std::span<const BuiltInText> set, const std::string& key) {
    // Only the first entry with the key is used. Its text takes the toolbar's path: UTF-8 to
    // UTF-16 to the code page, into a fresh table, then back out through Get and on to UTF-8. A
    // character lost in the code page or changed by Get shows up as a mismatch. A new table
    // already holds the Portuguese set, so English checks rely on Set replacing that entry. A key
    // absent from the set gives nullopt.
    for (const BuiltInText& text : set) {
        if (text.key == key) {
            TextTable table;
            table.Set(text.key, platform::codepage::Utf16ToAnsi(Utf8ToUtf16(text.textUtf8)));
            return Utf16ToUtf8(table.Get(Utf8ToUtf16(key)));
        }
    }
    return std::nullopt;
}

// Three checks on the Portuguese set: no key appears twice, every listed key is present, and no
// key lies outside the listed keys or those IsListedOrAddedKey also accepts.
TEST(BuiltInTexts, PortugueseSetHasEveryListedKeyOnce) {
    auto portuguese = PortugueseBuiltInTexts();
    std::map<std::string, std::string> map = AsMap(portuguese);
    EXPECT_EQ(map.size(), portuguese.size()) << "a key appears twice";
    const std::vector<std::string>& listed = relaystrip::test::ListedLanguageKeys();
    // ASSERT rather than EXPECT: if the shared key list changes size, the loops below would be
    // checking a different list, so the test stops here.
    ASSERT_EQ(listed.size(), 172u);
    // map.count can only be 0 or 1, so this finds missing keys; duplicates were already caught by
    // the size comparison above.
    for (const std::string& key : listed) {
        EXPECT_EQ(map.count(key), 1u) << key;
    }
    // The reverse direction: a key in the set that neither list knows is reported by name.
    for (const auto& [key, text] : map) {
        EXPECT_TRUE(relaystrip::test::IsListedOrAddedKey(key)) << "unexpected key " << key;
    }
}

// The English set must cover every listed key except exactly six.
TEST(BuiltInTexts, EnglishSetLacksOnlyTheApplicationNameAndTheUpdateDialog) {
    auto english = EnglishBuiltInTexts();
    std::map<std::string, std::string> map = AsMap(english);
    EXPECT_EQ(map.size(), english.size()) << "a key appears twice";
    std::set<std::string> lacking;
    // The lacking keys are collected rather than counted. The comparison below then fails both for
    // a newly missing key and for one of the six that gained a text.
    for (const std::string& key : relaystrip::test::ListedLanguageKeys()) {
        if (map.count(key) == 0) {
            lacking.insert(key);
        }
    }
    const std::set<std::string> expected = {"application.name",          "updateForm.window.title",
                                            "updateForm.mandatory.label", "updateForm.optional.label",
                                            "updateForm.install.button", "updateForm.cancel.button"};
    EXPECT_EQ(lacking, expected);
    // This restates the arithmetic: 172 listed keys minus 6 lacking leaves 166 English texts.
    EXPECT_EQ(relaystrip::test::ListedLanguageKeys().size() - lacking.size(), 166u);
}

// Every text in both sets must satisfy three rules. It must survive UTF-16 to code page and back
// unchanged, so each character is one the code page can hold. It must fit kMaxTextCharacters. It
// must not be empty.
TEST(BuiltInTexts, EveryTextFitsTheCodePageAndTheTable) {
    for (auto set : {PortugueseBuiltInTexts(), EnglishBuiltInTexts()}) {
        for (const BuiltInText& text : set) {
            std::u16string wide = Utf8ToUtf16(text.textUtf8);
            // Any character that does not come back identical fails this check, with the key named
            // in the message.
            EXPECT_EQ(platform::codepage::AnsiToUtf16(platform::codepage::Utf16ToAnsi(wide)), wide) << text.key;
            // The limit is counted in UTF-16 units after conversion, not in UTF-8 bytes. An
            // accented letter counts once here though it takes two bytes in the source text.
            EXPECT_LE(wide.size(), TextTable::kMaxTextCharacters) << text.key;
            EXPECT_FALSE(wide.empty()) << text.key;
        }
    }
}

// One quoted key. A nullopt language field means that language is not checked. englishAbsent
// instead demands that the English set lack the key altogether, as for application.name, whose
// English field is also nullopt.
struct QuotedText {
    const char* key;
    std::optional<std::string> portuguese;  // nullopt: not quoted, or (for English) no text
    std::optional<std::string> english;
    bool englishAbsent = false;
};

// Texts other parts of the system quote word for word.
const QuotedText kQuotedTexts[] = {
    {"application.name", "Corvane Toolbar", std::nullopt, true},
    {"CorvaneToolbar.sendSMS.connectionError.caption",
     "Ocorreu um erro na comunicação com a Corvane. Por favor, tente novamente ou contacte o 16440.",
     "An error in the communication with the Corvane occurred. Please, try again or call 16440."},
    {"CorvaneToolbar.sendSMS.connectionError.sendMessage.text",
     "A mensagem não foi entregue devido a problemas de ligação à Corvane.",
     "Due to network problems your message could not be delivered."},
    {"CorvaneToolbar.sendSMS.connectionError.getContacts.text",
     "Não foi possível obter a lista de contactos devido a problemas de ligação à Corvane.",
     "Due to network problems the contacts list could not be obtainted."},
    {"CorvaneToolbar.errorAccessingSettings.messageBox",
     "Ocorreu um erro ao aceder às configurações da Corvane Toolbar.",
     "An error occurred while accessing the Corvane Toolbar settings."},
    {"CorvaneToolbar.smsSent.messageBox", "Mensagem SMS enviada com sucesso!", "SMS message sent!"},
    {"CorvaneToolbar.smsFailed.messageBox", "Erro ao enviar SMS", "Failed to send SMS"},
    {"CorvaneToolbar.smsFailed.messageBox.title", "Corvane Toolbar - Falha no envio de SMS",
     "Corvane Toolbar SMS Failed"},
    {"CorvaneToolbar.mmsSent.messageBox", "Mensagem MMS enviada com sucesso!", "MMS message sent!"},
    {"CorvaneToolbar.mmsFailed.messageBox", "Erro ao enviar MMS", "Failed to send MMS"},
    {"loginform.error.label", "Username ou Password inválidas", "Invalid Username or Password"},
    {"sendMessageForm.tooManyRecipients.messageBox",
     "Demasiados contactos seleccionados. Por favor escolha um máximo de 20 números de destino.",
     "Too many contacts selected. Please choose a maximum of 20 destination numbers."},
    {"sendMessageForm.imageResizer.downloading", "Download da imagem - $% completo",
     "Downloading image - $% complete"},
    {"HistoryManager.log.sent", "Enviada: ", "Sent: "},
    {"HistoryManager.log.failed", "Falhou: ", "Failed: "},
    {"updateForm.mandatory.label",
     "Actualização Obrigatória - A Toolbar encontra-se inactiva, deve instalar a nova Versão!", std::nullopt, true},
    {"updateForm.optional.label", "Actualização Opcional - Existe um Versão nova da Toolbar deseja instalar ?",
     std::nullopt, true},
    {"sendMessageForm.imageFilter.text",
     "JPEG File Interchange Format (*.jpeg)|*.jpeg|JPEG File Interchange Format (*.jpg)|*.jpg|Graphics Interchange "
     "Format (*.gif)|*.gif|Portable Network Graphics (*.png)|*.png|Windows Bitmap (*.bmp)|*.bmp",
     "JPEG File Interchange Format (*.jpg)|*.jpg|Graphics Interchange Format (*.gif)|*.gif|Portable Network "
     "Graphics (*.png)|*.png|Windows Bitmap (*.bmp)|*.bmp"},
    {"CorvaneToolbar.text.label", "Texto:", "Text:"},
    {"CorvaneToolbar.to.label", "Para:", "To:"},
    {"CorvaneToolbar.text.inputbox", "Inserir texto", "Enter text"},
    {"CorvaneToolbar.sendSMS.menuItem", "Enviar SMS", "Send SMS"},
    {"CorvaneToolbar.sendMMS.menuItem", "Enviar MMS...", "Send MMS..."},
    {"CorvaneToolbar.sendURL.menuItem", "Enviar Endereço", "Send URL"},
    {"CorvaneToolbar.call.voice.menuItem", "Ligar", "Call"},
    {"CorvaneToolbar.call.video.menuItem", "Video Chamada", "Video Call"},
    {"CorvaneToolbar.contacts.button", "Contactos", "Contacts"},
    {"CorvaneToolbar.options.settings.menuItem", "Configurações", "Settings"},
    {"CorvaneToolbar.options.help.menuItem", "Ajuda", "Help"},
    {"CorvaneToolbar.settings.button", std::nullopt, "Options"},
    {"CorvaneToolbar.options.history.menuItem", std::nullopt, "History log"},
    {"CorvaneToolbar.options.dp.menuItem", std::nullopt, "Corvane web phone"},
    {"CorvaneToolbar.sendSMS.imageProcessor.caption", "Ocorreu um erro a processar a imagem.", std::nullopt},
    {"sendMessageForm.confirmation.window.text", "Pressione 'Enviar' para enviar esta mensagem sem conteúdo.",
     "Click 'OK' if you want to send this message without content."},
    {"sendMessageForm.confirmation.exit.text", "Todas as alterações serão perdidas. Deseja continuar?",
     "All changes will be lost. Do you want to proceed?"},
    {"sendMessageForm.invalid.recipient.label", std::nullopt, "Invalid recipient. Please provide a valid one."},
    {"contactsForm.search.label", std::nullopt, "Search for:"},
    {"contactsForm.contactInfo.groupBox", std::nullopt, "Contact information"},
    {"contactsForm.NickName.label", std::nullopt, "Nickname:"},
    {"contactsForm.FirstName.label", std::nullopt, "First name:"},
    {"contactsForm.lastName.label", std::nullopt, "Last name:"},
    {"contactsForm.phoneNumber.label", std::nullopt, "Mobile number:"},
    {"contactsForm.hfphoneNumber.label", std::nullopt, "Home Fixed:"},
    {"contactsForm.wfphoneNumber.label", std::nullopt, "Work Fixed:"},
    {"contactsForm.add.button", std::nullopt, "Add New"},
    {"contactsForm.save.button", std::nullopt, "Save Contact"},
    {"contactsForm.delete.button", std::nullopt, "Delete"},
    {"contactsForm.cancel.button", std::nullopt, "Cancel"},
    {"contactsForm.close.button", std::nullopt, "Close"},
    {"contactsForm.informationLabel.communication.listing", std::nullopt, "Getting server contacts..."},
    {"contactsForm.informationLabel.editing", std::nullopt, "Please save new contact."},
    {"contactsForm.informationLabel.changing", std::nullopt, "Edit and save new contact."},
    {"contactsForm.informationLabel.deleting", std::nullopt,
     "Do you want to delete the contact? Click delete again to confirm."},
    {"contactsForm.informationLabel.communication.adding", std::nullopt, "Adding contact to server..."},
    {"contactsForm.informationLabel.communication.updating", std::nullopt, "Updating contact in server..."},
    {"contactsForm.informationLabel.communication.deleting", std::nullopt, "Removing contact from server..."},
    {"contactsForm.informationLabel.newAdded", std::nullopt, "New contact added."},
    {"contactsForm.informationLabel.contactAddedError", std::nullopt, "Error adding contact!"},
    {"contactsForm.informationLabel.contactUpdated", std::nullopt, "Contact updated."},
    {"contactsForm.informationLabel.contactUpdateError", std::nullopt, "Error updating contact!"},
    {"contactsForm.informationLabel.contactDeleted", std::nullopt, "Contact deleted."},
    {"contactsForm.informationLabel.contactDeleteError", std::nullopt, "Error deleting contact!"},
    {"contactsForm.informationLabel.nick.mandatory", std::nullopt, "Nickname is a required field!"},
    {"contactsForm.informationLabel.msidn.mandatory", std::nullopt, "A phone number field is mandatory!"},
    {"contactsForm.informationLabel.invalidNumber.mobile", std::nullopt, "Invalid number: Mobile Number!"},
    {"contactsForm.informationLabel.invalidNumber.home", std::nullopt, "Invalid number: Home Fixed!"},
    {"contactsForm.informationLabel.invalidNumber.work", std::nullopt, "Invalid number: Work Fixed!"},
    {"contactsForm.search.wait", std::nullopt, "Please wait..."},
    {"settingsForm.window.title", std::nullopt, "Corvane Toolbar: Settings"},
    {"settingsForm.ok.button", std::nullopt, "OK"},
    {"settingsForm.cancelDialog.button", std::nullopt, "Cancel"},
    {"settingsForm.logInOptions.groupBox", std::nullopt, "Log in Options"},
    {"settingsForm.appOptions.groupBox", std::nullopt, "Application"},
    {"settingsForm.proxyOptions.groupBox", std::nullopt, "Proxy Authentication"},
    {"settingsForm.firstAccess.radioButton", std::nullopt, "Prompt me to login once when I open Internet Explorer"},
    {"settingsForm.eachAccess.radioButton", std::nullopt, "Prompt me to login every time I use Corvane Toolbar"},
    {"settingsForm.SaveUsernameAndPasswordCheckBox.text", std::nullopt,
     "Save username and password and log me in automatically"},
    {"settingsForm.logInOptionsInfo.label", std::nullopt,
     "You can choose if you want to be prompted to log in once, or alternatively each time you access "
     "CorvaneToolbar.\r\nYou can also store your username and password to be logged in automatically."},
    {"settingsForm.compactFormat.checkbox", std::nullopt, "Compact version"},
    {"settingsForm.click2call.checkbox", std::nullopt, "Enable click-to-call through Corvane web phone"},
    {"settingsForm.click2call.dpNotFound", std::nullopt, "(Talkwell not found)"},
    {"settingsForm.applicationpane.message", std::nullopt,
     "Note: This changes will only be available after restarting Internet Explorer."},
    {"settingsForm.proxyOptions.server", std::nullopt, "Address (*):"},
    {"settingsForm.proxyOptions.username", std::nullopt, "Username:"},
    {"settingsForm.proxyOptions.password", std::nullopt, "Password:"},
    {"settingsForm.proxyOptions.note", std::nullopt,
     "(*) The Corvane Toolbar uses your PC HTTP proxy settings. In order to change them, please go to the Windows "
     "Control Panel."},
    {"helpForm.window.title", std::nullopt, "Corvane Toolbar: Help"},
};

// Each quoted text is compared after the full ShownText round trip. A text differing only in a
// character the code page cannot hold still fails.
TEST(BuiltInTexts, QuotedTextsAreShownWordForWord) {
    for (const QuotedText& quoted : kQuotedTexts) {
        if (quoted.portuguese) {
            EXPECT_EQ(ShownText(PortugueseBuiltInTexts(), quoted.key), quoted.portuguese) << quoted.key;
        }
        if (quoted.english) {
            EXPECT_EQ(ShownText(EnglishBuiltInTexts(), quoted.key), quoted.english) << quoted.key;
        }
        // Only application.name and the two update labels set this flag, matching three of the six
        // keys the English set is required to lack.
        if (quoted.englishAbsent) {
            EXPECT_EQ(ShownText(EnglishBuiltInTexts(), quoted.key), std::nullopt) << quoted.key;
        }
    }
}

// The profile code picks the set by exact match: "PT" gives the Portuguese set, and both "EN" and
// "ES" give the English one. Comparing data() pointers proves the very same array comes back, not
// an equal copy.
TEST(BuiltInTexts, ProfileLanguageChoosesTheSet) {
    EXPECT_EQ(BuiltInTextsForLanguage("PT").data(), PortugueseBuiltInTexts().data());
    EXPECT_EQ(BuiltInTextsForLanguage("EN").data(), EnglishBuiltInTexts().data());
    EXPECT_EQ(BuiltInTextsForLanguage("ES").data(), EnglishBuiltInTexts().data());
    // Lower case, an unknown code, an empty string and a trailing blank all give an empty span.
    for (const char* other : {"pt", "DE", "", "PT "}) {
        EXPECT_TRUE(BuiltInTextsForLanguage(other).empty()) << other;
    }
}

// A default-constructed table already shows Portuguese texts with no language file read.
TEST(BuiltInTexts, NewTableShowsPortugueseWithoutAnyFile) {
    TextTable table;
    EXPECT_EQ(table.Get(u"CorvaneToolbar.smsSent.messageBox"), u"Mensagem SMS enviada com sucesso!");
    EXPECT_EQ(table.Get(u"application.name"), u"Corvane Toolbar");
    EXPECT_EQ(table.Get(u"HistoryManager.log.sent"), u"Enviada: ");
    // Empty built-in texts are rejected above, so this empty result shows the key is absent from
    // the Portuguese set, and Get answers an absent key with an empty string.
    EXPECT_EQ(table.Get(u"sendMessageForm.invalid.maxrecipients.label"), u"");
}

}  // namespace
