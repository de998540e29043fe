#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "contacts/recipient_fetch.h"
#include "platform/shell/qt_input_object.h"
#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/strip_view.h"
#include "toolbar/ac_edit.h"
#include "toolbar/band_access.h"
#include "toolbar/kb_edit.h"
#include "toolbar/strip_rules.h"

class QLabel;
class QMenu;
class QToolButton;
class CStripLogo;
class CStripSplitter;
class StripDialogs;
class StripCommands;
class ModuleContext;
enum class LoginCaller;

// The visible toolbar: one horizontal strip per browser window, built by the band inside
// the browser's toolbar area. Lives on the UI thread; workers reach it only through the
// StripViewProxy that StripCommands makes for them. The two boxes are widgets of their
// own (CKBEdit, CACEdit); the strip carries what joins them to the rest: the counter,
// the other strips, the log-in option and the address-book fetch.
class CKBToolBarCtrl : public QWidget, public platform::ui::StripView, public RecipientFetchView {
    Q_OBJECT

public:
    // The strip joins module's list of strips; module outlives it.
    CKBToolBarCtrl(BandAccess& band, ModuleContext& module);
    ~CKBToolBarCtrl() override;

    // Builds the strip and its children in hostWindow with the area's geometry; false when a window could not be
    // made or SetUi has not given the strip its boxes and prompts.
    bool Build(const QRect& area, QWidget* hostWindow);
    // The band's TranslateAcceleratorIO: 0 the strip took the key, 1 the browser may process it.
    int KeyFilter(const platform::shell::KeyMessage& key);
    bool HasFocusInBoxes() const;  // HasFocusIO
    void FocusRecipientBox() override;  // UIActivateIO(true)
    // The log-in step for a command that came from outside the strip (the page message): runs EnsureLogin on a worker
    // and calls done(loggedIn) on the UI thread; shows the caller's own failure box when the step showed none.
    void RunLoginStep(LoginCaller caller, std::function<void(bool loggedIn)> done);
    // Opening the composer; the dialog itself is reached through StripDialogs.
    void OpenComposer(bool mms, const std::u16string& text, const std::u16string& recipients);
    void OpenComposerWithPicture(const std::u16string& pictureAddress);

    // Everything disabled after a mandatory update; every logo then leads to the update page.
    void Lock();
    void WidenMessageBox(int delta);
    void WidenRecipientBox(int delta);
    // Runs the command of a button or menu item by its identifier (toolbar::kCmd*).
    void RunCommand(int command);
    // The menu a drop-down arrow or the logo shows, with its texts and conditions applied.
    // The caller owns it.
    QMenu* MakeMenu(int menuId);

    // Where dialogs and message boxes go: the module's dialogs unless set (tests put recorders here).
    void SetDialogs(std::shared_ptr<StripDialogs> dialogs);
    void SetUi(std::shared_ptr<platform::ui::MessageBoxes> boxes, std::shared_ptr<platform::ui::Prompts> prompts);
    std::shared_ptr<StripDialogs> Dialogs() const { return m_dialogs; }

    bool Built() const { return m_built; }
    bool Compact() const { return m_compact; }
    bool MessageIsPlaceholderText() const { return m_messageBox != nullptr && m_messageBox->IsPlaceholder(); }
    bool SoftphoneInstalled() const { return m_softphoneInstalled; }
    BandAccess& Band() const { return m_band; }
    ModuleContext& Module() const { return m_module; }
    QToolButton* Button(int index) const;
    CKBEdit* MessageBox() const { return m_messageBox; }
    CACEdit* RecipientBox() const { return m_recipientBox; }
    // True while the recipient box's address-book fetch runs.
    bool FetchingRecipients() const { return m_fetchRunning; }
    QLabel* Counter() const { return m_counter; }
    CStripSplitter* MessageSplitter() const { return m_messageSplitter; }
    CStripSplitter* RecipientSplitter() const { return m_recipientSplitter; }
    // Puts a text into the message box as typed (normal colour, counter updated).
    void SetMessageTyped(const QString& text);

    // platform::ui::StripView (UI thread only)
    std::u16string MessageText() override;
    std::u16string RecipientText() override;
    void SetSendEnabled(bool enabled) override;
    void SetBusy(bool busy) override;
    void EmptyMessageBox() override;
    void EmptyRecipientBox() override;
    void ResetMessageBox() override;
    void RefreshRecipientEntries() override;
    void IgnoreNextEnter() override;
    void OpenSmsComposer(const std::u16string& escapedText, const std::u16string& recipients) override;
    // RecipientFetchView (UI thread only); IgnoreNextEnter as above.
    void ShowFetchText(const std::u16string& text) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class StripCommands;

    QString Text(std::u16string_view key) const;  // the module's text of key
    bool MakeChildren();
    void ApplyLook();
    void LayoutButtons();
    void PlaceChildren();
    void ApplySavedSplitters();
    void CopyFromOtherStrips();
    void ShowDropDown(int index);
    void LogoClicked();
    void SplitterDragged(bool messageSplitter, int delta);
    void ApplyCallButtonRule();
    // The boxes (toolbar_ctrl_boxes.cpp).
    void MakeBoxes();
    void RefreshMessageBox();
    void OpenSmsTextPopup(const QString& text);
    void RecipientTyped(const QString& text);
    // After a failed fetch that typing started, typing starts no other one for a while
    // (the module's RecipientFetchPause), or until the user has logged in; the drop-down
    // still asks at once.
    void StartTypingFetch();
    void RecipientDropDown();
    void RecipientFocusLost();
    void RecipientListFiller();
    // Runs the address-book fetch with the strip busy; after(gotList) runs on the UI
    // thread once the strip is enabled again, whatever the outcome.
    void StartRecipientFetch(std::function<void(bool gotList)> after);
    void SaveSplitters();
    void SettingsCommand();
    void ShowSettingsDialog();
    void ShowMenuBelow(int menuId, QWidget* anchor);

    BandAccess& m_band;
    ModuleContext& m_module;
    bool m_firstOfModule = false;  // the module's first strip: it starts the version check
    std::shared_ptr<StripDialogs> m_dialogs;
    std::shared_ptr<platform::ui::MessageBoxes> m_boxes;
    std::shared_ptr<platform::ui::Prompts> m_prompts;
    std::shared_ptr<StripCommands> m_commands;

    CStripLogo* m_logo = nullptr;
    CStripSplitter* m_messageSplitter = nullptr;
    CStripSplitter* m_recipientSplitter = nullptr;
    QLabel* m_textLabel = nullptr;
    CKBEdit* m_messageBox = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_recipientLabel = nullptr;
    CACEdit* m_recipientBox = nullptr;
    std::array<QToolButton*, toolbar::kButtonCount> m_buttons{};

    std::u16string m_languageName;
    bool m_compact = false;
    bool m_building = false;
    bool m_built = false;
    bool m_locked = false;
    std::optional<toolbar::Padding> m_padding;
    // Splitter positions are saved once a drag ends rather than on every step of it.
    std::optional<int> m_pendingSplitterLocation;
    std::optional<int> m_pendingSplitterLocation2;
    bool m_busy = false;
    bool m_softphoneInstalled = false;
    bool m_fetchRunning = false;
    bool m_fetchBesideTyping = false;  // the running fetch was started by typing
    // Widths of the two separators that reserve the boxes' room.
    int m_separator0 = toolbar::kSeparator0Width;
    int m_separator1 = toolbar::kSeparator1Width;
    toolbar::StripRects m_rects;
};
