#include "service/version_check.h"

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
    if (offer.Decide(answer.body)) {
        offer.Present(context);
    }
    return 1;
}
