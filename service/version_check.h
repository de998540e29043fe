#pragma once

#include "service/update_offer.h"

// The version check of the first strip of a process, run on a worker: posts the
// VersionInfo document to the service of the account's Server value, and has a 2xx
// answer decided and presented by the offer. 1 when an answer was processed, 0 when
// the request or answer failed (nothing is shown), -1 when connecting failed.
int VersionCheck(const UpdateContext& context, UpdateOffer& offer = UpdateOffer::Process());
