/*
 * Holds the test suite's expected language keys: a fixed list grouped by dialog, one key whose
 * text only the language files give, and a list of keys added beyond the fixed ones. Each list is
 * a function-local static built on its first call and returned by const reference, so every caller
 * sees the same vector for the whole run. The language key test joins the listed keys, the
 * recipient-limit key and the added keys into one set. It requires each language file to give
 * texts for exactly that set, and it uses the listed count as a floor for the keys found in the
 * sources. IsListedOrAddedKey searches both lists in turn.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace relaystrip::test {

// The language keys of the built-in sets, by dialog, as the toolbar defines them.
inline const std::vector<std::string>& ListedLanguageKeys() {
    // Initialised once, on the first call, under the language's thread-safe static initialisation;
    // later calls reuse it. Order does not matter where the tests compare sets, but the vector's
    // size does: the code-scan test asserts that at least this many keys were found, so a
    // duplicate entry would raise that floor without adding a key. Adding a key here means adding
    // its text to every language file, because the completeness test compares each file's keys to
    // this list exactly.
    static const std::vector<std::string> keys = {
        "application.name",
        "contactsForm.window.title",
        "contactsForm.search.label",
        "contactsForm.ContactsInfo.label",
        "contactsForm.contactInfo.groupBox",
        "contactsForm.NickName.label",
        "contactsForm.FirstName.label",
        "contactsForm.lastName.label",
        "contactsForm.phoneNumber.label",
        "contactsForm.hfphoneNumber.label",
        "contactsForm.hmphoneNumber.label",
        "contactsForm.wfphoneNumber.label",
        "contactsForm.wmphoneNumber.label",
        "contactsForm.ContactsSyncml.label",
        "contactsForm.save.button",
        "contactsForm.add.button",
        "contactsForm.delete.button",
        "contactsForm.cancel.button",
        "contactsForm.close.button",
        "contactsForm.informationLabel.editing",
        "contactsForm.informationLabel.changing",
        "contactsForm.informationLabel.deleting",
        "contactsForm.informationLabel.newAdded",
        "contactsForm.informationLabel.contactAddedError",
        "contactsForm.informationLabel.contactUpdated",
        "contactsForm.informationLabel.contactUpdateError",
        "contactsForm.informationLabel.contactDeleted",
        "contactsForm.informationLabel.contactDeleteError",
        "contactsForm.informationLabel.contactListingError",
        "contactsForm.informationLabel.communication.listing",
        "contactsForm.informationLabel.communication.adding",
        "contactsForm.informationLabel.communication.updating",
        "contactsForm.informationLabel.communication.deleting",
        "contactsForm.informationLabel.nick.mandatory",
        "contactsForm.informationLabel.invalidNumber.mobile",
        "contactsForm.informationLabel.invalidNumber.home",
        "contactsForm.informationLabel.invalidNumber.work",
        "contactsForm.search.wait",
        "contactsForm.informationLabel.msidn.mandatory",
        "loginform.window.title",
        "loginform.informationlabel.label",
        "loginform.username.label",
        "loginform.password.label",
        "loginform.error.label",
        "loginform.assistent.link",
        "loginform.login.button",
        "loginform.cancel.button",
        "CorvaneToolbar.call.title",
        "CorvaneToolbar.text.label",
        "CorvaneToolbar.text.inputbox",
        "CorvaneToolbar.to.label",
        "CorvaneToolbar.sendSMS.menuItem",
        "CorvaneToolbar.sendSMSToMany.menuItem",
        "CorvaneToolbar.sendMMS.menuItem",
        "CorvaneToolbar.sendMMSToMany.menuItem",
        "CorvaneToolbar.sendURL.menuItem",
        "CorvaneToolbar.call.voice.menuItem",
        "CorvaneToolbar.call.video.menuItem",
        "CorvaneToolbar.log.label",
        "CorvaneToolbar.log.input.sms",
        "CorvaneToolbar.log.input.mms",
        "CorvaneToolbar.show.button",
        "CorvaneToolbar.contacts.button",
        "CorvaneToolbar.settings.button",
        "CorvaneToolbar.options.help.menuItem",
        "CorvaneToolbar.options.settings.menuItem",
        "CorvaneToolbar.options.dp.menuItem",
        "CorvaneToolbar.options.history.menuItem",
        "CorvaneToolbar.icons.tooltip",
        "CorvaneToolbar.text.tooltip",
        "CorvaneToolbar.charCount.tooltip",
        "CorvaneToolbar.recipient.tooltip",
        "CorvaneToolbar.smsbutton.tooltip",
        "CorvaneToolbar.showbutton.tooltip",
        "CorvaneToolbar.contactsbutton.tooltip",
        "CorvaneToolbar.settingsbutton.tooltip",
        "CorvaneToolbar.call.voice.tooltip",
        "CorvaneToolbar.errorAccessingSettings.messageBox",
        "CorvaneToolbar.errorAccessingSettings.messageBox.title",
        "CorvaneToolbar.smsSent.messageBox",
        "CorvaneToolbar.smsSent.messageBox.title",
        "CorvaneToolbar.smsFailed.messageBox",
        "CorvaneToolbar.smsFailed.messageBox.title",
        "CorvaneToolbar.sendSMS.connectionError.sendMessage.text",
        "CorvaneToolbar.sendSMS.connectionError.getContacts.text",
        "CorvaneToolbar.sendSMS.connectionError.caption",
        "CorvaneToolbar.sendSMS.imageProcessor.caption",
        "CorvaneToolbar.mmsSent.messageBox",
        "CorvaneToolbar.mmsSent.messageBox.title",
        "CorvaneToolbar.mmsFailed.messageBox",
        "CorvaneToolbar.mmsFailed.messageBox.title",
        "sendMessageForm.windowSMS.title",
        "sendMessageForm.windowMMS.title",
        "sendMessageForm.sentSMS.title",
        "sendMessageForm.sentMMS.title",
        "sendMessageForm.recipients.sentLabel",
        "sendMessageForm.addContent.groupBox",
        "sendMessageForm.enterSubject.label",
        "sendMessageForm.enterText.label",
        "sendMessageForm.addAttachment.label",
        "sendMessageForm.addAttachment.button",
        "sendMessageForm.addAttachment.preview",
        "sendMessageForm.removeAttachment.button",
        "sendMessageForm.invalid.recipient.label",
        "sendMessageForm.addRecipient.groupBox",
        "sendMessageForm.addRecipientInfo.label",
        "sendMessageForm.recipients.label",
        "sendMessageForm.search.label",
        "sendMessageForm.addRecipient.button",
        "sendMessageForm.changeMessageTypeToMMS.button",
        "sendMessageForm.changeMessageTypeToSMS.button",
        "sendMessageForm.send.button",
        "sendMessageForm.error.largemessage",
        "sendMessageForm.noRecipients.messageBox",
        "sendMessageForm.noText.messageBox",
        "sendMessageForm.tooManyRecipients.messageBox",
        "sendMessageForm.imageFilter.text",
        "sendMessageForm.confirmation.window.label",
        "sendMessageForm.confirmation.window.text",
        "sendMessageForm.confirmation.window.ok",
        "sendMessageForm.confirmation.window.cancel",
        "sendMessageForm.confirmation.exit.label",
        "sendMessageForm.confirmation.exit.text",
        "sendMessageForm.confirmation.exit.ok",
        "sendMessageForm.confirmation.exit.cancel",
        "sendMessageForm.imageResizer.starting",
        "sendMessageForm.imageResizer.downloading",
        "sendMessageForm.imageResizer.resizing",
        "sendMessageForm.imageResizer.downloading_unknown",
        "sendMessageForm.imageResizer.resizing_unknown",
        "sendMessageForm.imageResizer.complete",
        "sendMessageForm.imageResizer.resizeError",
        "sendMessageForm.imageResizer.imageUnsupported",
        "sendMessageForm.imageResizer.unableToGetImage",
        "settingsForm.window.title",
        "settingsForm.appOptions.groupBox",
        "settingsForm.userNickname.checkbox",
        "settingsForm.compactFormat.checkbox",
        "settingsForm.click2call.checkbox",
        "settingsForm.applicationpane.message",
        "settingsForm.click2call.dpNotFound",
        "settingsForm.logInOptions.groupBox",
        "settingsForm.logInOptionsInfo.label",
        "settingsForm.firstAccess.radioButton",
        "settingsForm.eachAccess.radioButton",
        "settingsForm.SaveUsernameAndPasswordCheckBox.text",
        "settingsForm.proxyOptions.groupBox",
        "settingsForm.proxyOptions.username",
        "settingsForm.proxyOptions.password",
        "settingsForm.proxyOptions.server",
        "settingsForm.proxyOptions.note",
        "settingsForm.ok.button",
        "settingsForm.cancelDialog.button",
        "HistoryManager.log.sent",
        "HistoryManager.log.sending",
        "HistoryManager.log.failed",
        "HistoryManager.log.canceled",
        "historyForm.window.title",
        "historyForm.toolbar.show",
        "historyForm.toolbar.delete",
        "historyForm.column.date",
        "historyForm.column.type",
        "historyForm.column.status",
        "historyForm.column.destination",
        "historyForm.column.message",
        "historyForm.column.image",
        "helpForm.window.title",
        "updateForm.window.title",
        "updateForm.mandatory.label",
        "updateForm.optional.label",
        "updateForm.install.button",
        "updateForm.cancel.button",
    };
    // Returns the static itself, not a copy, so the reference stays valid until the program ends.
    return keys;
}

// The composer's recipient limit, whose text only the language files give.
inline constexpr const char* kMaxRecipientsKey = "sendMessageForm.invalid.maxrecipients.label";

// Keys added to both built-in sets and every file beyond the listed ones.
inline const std::vector<std::string>& AddedLanguageKeys() {
    // Built once on its first call, like the listed vector, and joined with it in the completeness
    // test. Every entry here must therefore also appear in each language file, and a key removed
    // here while a file still carries it makes that file's key set differ and fails the
    // comparison.
    static const std::vector<std::string> keys = {
        "loginform.error.passwordTooLong",    // a password too long to be stored
        "CorvaneToolbar.messageSplitter.name",    // the splitters' names for screen readers
        "CorvaneToolbar.recipientSplitter.name",
        "CorvaneToolbar.dp.startError.text",  // the softphone cannot be started
        "CorvaneToolbar.sms.badAnswer.text",  // a service answer that cannot be read
        "settingsForm.error.notStored",       // the settings store refused a write
        "updateForm.error.download.text",     // the update package cannot be downloaded
        "updateForm.error.folder.text",       // its folder cannot be made
        "updateForm.error.signature.text",    // it does not carry the operator's signature
        "updateForm.error.open.text",         // the desktop's package installer cannot be started
        "updateForm.mandatory.sign",          // the update dialog's sign, mandatory
        "updateForm.optional.sign",           // and optional
        "CorvaneToolbar.mmsNotEncoded.messageBox",  // an MMS that cannot be encoded
        "sendMessageForm.counter.label",            // the composer's SMS counter, for assistive tools
        "CorvaneToolbar.sendVideo.button",          // the video prompt's Send, for assistive tools
    };
    // The same static object is handed back on every call.
    return keys;
}

// Linear search through both lists with std::find, so a call costs up to the two list sizes in
// string comparisons. For example, "updateForm.cancel.button" is found only at the last listed
// entry, and "updateForm.optional.sign" only after the whole listed vector and most of the added
// one. The recipient-limit key is in neither vector, so it gives false here, as does the empty
// string.
inline bool IsListedOrAddedKey(const std::string& key) {
    // Binding references to the two statics avoids copying the vectors.
    const auto& listed = ListedLanguageKeys();
    // The added list is fetched even when the key is among the listed ones; only the comparison
    // below short-circuits.
    const auto& added = AddedLanguageKeys();
    // A key found among the listed keys never reaches the second search, and a key present in both
    // lists still just gives true.
    return std::find(listed.begin(), listed.end(), key) != listed.end() ||
           std::find(added.begin(), added.end(), key) != added.end();
}

}  // namespace relaystrip::test
