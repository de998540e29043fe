#pragma once

#include <QCoreApplication>
#include <memory>

#include "band/band_dialogs.h"
#include "config/text_table.h"
#include "contacts/address_book.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/qt_ui_dispatcher.h"
#include "service/account_context.h"
#include "toolbar/module_context.h"

// A module context as the band's module makes it, with the toolbar's real windows: the
// process's account and task runner unless the test gives its own. Declared before the
// bands that use it and after what its workers use: it lets them finish before it goes.
namespace bandtest {

class BandTestModule {
public:
    explicit BandTestModule(ModuleContext::AccountSource account = [] { return AccountContext::Process(); },
                            platform::tasks::TaskRunner& runner = platform::tasks::ModuleTaskRunner())
        : context(TextTable::Instance(), std::move(account), SharedAddressBook(), runner,
                  std::make_shared<platform::ui::QtUiDispatcher>()) {
        ProvideModuleWindows(context);
    }
    ~BandTestModule() { Drain(); }

    // Lets the UI thread answer the workers until none runs, then runs what they queued.
    void Drain() {
        while (context.Runner().Busy()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        QCoreApplication::processEvents();
    }

    ModuleContext context;
};

}  // namespace bandtest
