#pragma once

#include <memory>

#include "platform/ui/message_box.h"
#include "platform/ui/ui_dispatcher.h"
#include "platform/ui/view_ref.h"
#include "service/update_offer.h"

// The version check of the first strip of a process, run on a worker: posts the
// VersionInfo document to the service of the account's Server value, and has a 2xx
// answer decided and presented by the offer. 1 when an answer was processed, 0 when
// the request or answer failed (nothing is shown), -1 when connecting failed.
int VersionCheck(const UpdateContext& context, UpdateOffer& offer = UpdateOffer::Process());

// The same as the toolbar starts it for its first strip, on a worker: the presenter and
// the message boxes are reached through proxies on the dispatcher, with the toolbar's
// defaults for the opener, the key and the folder (MakeUpdateContext).
int RunVersionCheck(const AccountContext& account, std::shared_ptr<platform::ui::UiDispatcher> ui,
                    platform::ui::ViewRef<UpdatePresenter> presenter,
                    platform::ui::ViewRef<platform::ui::MessageBoxes> boxes, UpdateOffer& offer = UpdateOffer::Process());
