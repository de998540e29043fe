/*
 * Builds the process-wide account from the session and settings singletons, with texts left to its
 * member default.
 */
#include "service/account_context.h"

#include "config/user_settings.h"
#include "service/login_session.h"

AccountContext AccountContext::Process() { return AccountContext{LoginSession::Instance(), UserSettings::Instance()}; }
