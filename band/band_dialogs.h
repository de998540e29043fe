#pragma once

#include <functional>
#include <memory>

#include "platform/ui/prompts.h"
#include "toolbar/strip_dialogs.h"

class QWidget;
class ModuleContext;
class TextTable;

// The toolbar's real windows behind the strip's commands: the composer, the contacts,
// history, settings and help dialogs. One set per module, which hands it to every strip.
// UI thread only.
class BandStripDialogs final : public StripDialogs {
public:
    explicit BandStripDialogs(ModuleContext& module);
    ~BandStripDialogs() override;

    void OpenContacts(BandAccess& band) override;
    void OpenHistory(BandAccess& band) override;
    void OpenSettings(BandAccess& band, std::function<void()> closed) override;
    void OpenHelp(BandAccess& band) override;
    void OpenComposer(BandAccess& band, bool mms, const std::u16string& text,
                      const std::u16string& recipients) override;
    void OpenComposerWithPicture(BandAccess& band, const std::u16string& pictureAddress) override;
    void OpenSmsTextPopup(BandAccess& band, const QRect& placement, const std::u16string& text) override;

private:
    struct Parts;
    // Made when the first dialog opens, not with the module's windows: the composer works
    // with the process's session, which must not be made before a strip has put the
    // language and the operator profile into the text table.
    Parts& MadeParts();
    ModuleContext& m_module;
    std::unique_ptr<Parts> m_parts;
};

// Gives module the toolbar's windows: these dialogs and the version check of its first
// strip, whose boxes and update question go to the strip's browser window.
void ProvideModuleWindows(ModuleContext& module);

// The toolbar's modal questions on Qt: the log-in dialog (its account link opens the
// account page in the browser window of band, when there is one) and the composer's
// confirmations, over owner.
class BandPrompts final : public platform::ui::Prompts {
public:
    BandPrompts(QWidget* owner, BandAccess* band, TextTable& texts);
    platform::ui::LoginAnswer AskLogin(const platform::ui::LoginRequest& request) override;
    bool Confirm(platform::ui::Confirmation question) override;

private:
    struct Owner;
    std::shared_ptr<Owner> m_owner;
    TextTable& m_texts;
};
