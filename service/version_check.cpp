/*
 * Runs the version check: VersionCheck posts the version document to the account's server, maps
 * the outcome to -1, 0 or 1, and lets the offer decide and present. RunVersionCheck first wraps
 * the UI objects in dispatcher proxies.
 */
#include "service/version_check.h"

#include <utility>

#include "platform/ui/view_proxies.h"
#include "service/login_session.h"
#include "service/protocol.h"
#include "service/service_exchange.h"

int VersionCheck(const UpdateContext& context, UpdateOffer& offer) {
    const ServiceAnswer answer =
        PostServiceDocument(context.account.session.Server(), BuildVersionInfo(), context.account.texts);
    switch (answer.stage) {
        case ServiceStage::ConnectFailed:
            return -1;
        case ServiceStage::SendFailed:
            return 0;
        case ServiceStage::Answered:
            break;
    }
    if (answer.statusClass != 2) {
        return 0;
    }
    // Only an answer that Decide accepts is presented, but a processed answer yields 1 either way.
    if (offer.Decide(answer.body)) {
        offer.Present(context);
    }
    return 1;
}

int RunVersionCheck(const AccountContext& account, std::shared_ptr<platform::ui::UiDispatcher> ui,
                    platform::ui::ViewRef<UpdatePresenter> presenter,
                    platform::ui::ViewRef<platform::ui::MessageBoxes> boxes, UpdateOffer& offer) {
    UpdatePresenterProxy presenterProxy(ui, std::move(presenter));
    // ui is copied into the first proxy and only then moved into the second; moving it earlier
    // would leave the first proxy without a dispatcher.
    platform::ui::MessageBoxesProxy boxesProxy(std::move(ui), std::move(boxes));
    return VersionCheck(MakeUpdateContext(account, presenterProxy, boxesProxy), offer);
}
