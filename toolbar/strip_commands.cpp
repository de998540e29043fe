/*
 * Connects the strip's commands to the core's flows. A command first reads what it needs from the
 * strip on the UI thread. It then builds fresh view proxies over the strip, its message boxes and
 * its prompts, and hands the flow to the module's task runner. Anything the flow leads to on the
 * strip is posted back to the UI thread through a ViewRef and is dropped when the strip no longer
 * exists. The log-in-gated commands share EnsureLogin, and LoginStepPlanFor decides whether
 * failures are reported and which box follows.
 */
#include "toolbar/strip_commands.h"

#include "clicktocall/call_commands.h"
#include "config/text_table.h"
#include "config/user_settings.h"
#include "contacts/address_book.h"
#include "messaging/sms_dispatch.h"
#include "platform/tasks/task_runner.h"
#include "platform/trace/trace.h"
#include "platform/ui/qt_view_ref.h"
#include "platform/ui/view_proxies.h"
#include "service/credential_hand_off.h"
#include "service/login_session.h"
#include "service/login_step.h"
#include "toolbar/module_context.h"
#include "toolbar/strip_dialogs.h"
#include "toolbar/toolbar_ctrl.h"

namespace {
using platform::ui::MessageBoxesProxy;
using platform::ui::PromptsProxy;
using platform::ui::StripView;
using platform::ui::StripViewProxy;
using platform::ui::ViewRef;

// Builds an error box with a single OK button from two text-table keys: the text key first, then
// the caption key.
platform::ui::MessageBox ErrorBox(TextTable& table, std::u16string_view textKey, std::u16string_view captionKey) {
    return {table.Get(textKey), table.Get(captionKey), platform::ui::Icon::Error, platform::ui::Buttons::Ok};
}

// The proxies one flow works through; made on the UI thread, used on the worker.
struct FlowViews {
    std::shared_ptr<StripViewProxy> strip;
    std::shared_ptr<MessageBoxesProxy> boxes;
    std::shared_ptr<PromptsProxy> prompts;
};
}  // namespace

// m_strip is a ViewRef rather than a reference: every use Locks it and gets nothing once the strip
// is destroyed. That is what lets workers outlive the strip.
StripCommands::StripCommands(CKBToolBarCtrl& strip, ModuleContext& module,
                             std::shared_ptr<platform::ui::MessageBoxes> boxes,
                             std::shared_ptr<platform::ui::Prompts> prompts)
    : m_module(module),
      m_strip(platform::ui::QtViewRef<CKBToolBarCtrl>(&strip, &strip)),
      m_boxes(std::move(boxes)),
      m_prompts(std::move(prompts)) {}

// The stop token is ignored, so once started the work runs to its end. A refused start is only
// traced, and the result is returned so callers can react.
bool StripCommands::Start(const char* name, std::function<void()> work) {
    const bool started = m_module.Runner().Start(name, [work = std::move(work)](std::stop_token) { work(); });
    if (!started) {
        platform::trace::Line(std::string("Strip: could not start ") + name);
    }
    return started;
}

namespace {
FlowViews MakeViews(ModuleContext& module, const ViewRef<CKBToolBarCtrl>& strip,
                    const std::shared_ptr<platform::ui::MessageBoxes>& boxes,
                    const std::shared_ptr<platform::ui::Prompts>& prompts) {
    const auto& ui = module.Ui();
    // When the strip is already gone, the strip proxy gets an empty ViewRef. Boxes and prompts are
    // wrapped through weak_ptrs, so the proxies do not keep them alive either.
    CKBToolBarCtrl* self = strip.Lock().get();
    ViewRef<StripView> stripView = self != nullptr ? platform::ui::QtViewRef<StripView>(self, self) : ViewRef<StripView>();
    return {std::make_shared<StripViewProxy>(ui, stripView),
            std::make_shared<MessageBoxesProxy>(ui, ViewRef<platform::ui::MessageBoxes>(std::weak_ptr(boxes))),
            std::make_shared<PromptsProxy>(ui, ViewRef<platform::ui::Prompts>(std::weak_ptr(prompts)))};
}

// Runs fn(strip) on the UI thread if the strip still exists then.
void OnStrip(ModuleContext& module, const ViewRef<CKBToolBarCtrl>& strip, std::function<void(CKBToolBarCtrl&)> fn) {
    // The strip is locked when the posted task runs on the UI thread, not when it is posted. A
    // strip destroyed in between is therefore skipped.
    module.Ui()->Post([strip, fn = std::move(fn)] {
        if (auto live = strip.Lock()) {
            fn(*live);
        }
    });
}
}  // namespace

void StripCommands::SendSms(bool fromLogoMenu) {
    auto self = m_strip.Lock();
    if (!self) {
        return;
    }
    // Message and recipient texts are read here on the UI thread, because the flow on the worker
    // reaches the strip only through proxies.
    FlowViews views = MakeViews(m_module, m_strip, m_boxes, m_prompts);
    QuickSendContext context{views.strip,        views.boxes,       views.prompts, m_module.AddressBook(),
                             m_module.Account(), m_module.Runner(), {},           {self->MessageText(), self->RecipientText()}};
    const auto variant = fromLogoMenu ? SendCommandVariant::LogoMenu : SendCommandVariant::SendButton;
    if (!SendButtonCommandAsync(std::move(context), variant)) {
        platform::trace::Line(std::string_view("Strip: the quick send could not be started"));
    }
}

void StripCommands::ComposerAfterLogin(bool mms, std::u16string text, std::u16string recipients) {
    FlowViews views = MakeViews(m_module, m_strip, m_boxes, m_prompts);
    auto strip = m_strip;
    ModuleContext& module = m_module;
    Start(mms ? "send MMS" : "send address", [&module, views, strip, mms, text = std::move(text),
                                              recipients = std::move(recipients)] {
        AccountContext account = module.Account();
        // With LoginOption 1 the session is marked logged out first, so the step always starts
        // from a logged-out session.
        if (account.settings.LoginOption() == 1) {
            account.session.SetLoggedIn(false);
        }
        // The step reports no unsent request itself: the getContacts box below says it.
        const LoginStepOutcome login =
            EnsureLogin(*views.strip, *views.boxes, *views.prompts, module.AddressBook(), false, account);
        if (login.LoggedIn()) {
            // The composer is opened from the UI thread, and the fetch pause is lifted only after
            // a successful log-in.
            OnStrip(module, strip, [&module, mms, text, recipients](CKBToolBarCtrl& self) {
                module.FetchPause().Lift();
                // An MMS with neither text nor recipients empties and resets the strip's message
                // and recipient boxes before the composer opens.
                if (mms && text.empty() && recipients.empty()) {
                    self.EmptyMessageBox();
                    self.EmptyRecipientBox();
                    self.ResetMessageBox();
                }
                self.OpenComposer(mms, text, recipients);
            });
            return;
        }
        // The getContacts box is shown from the worker through the proxy, and only when
        // EnsureLogin had not already shown an error itself.
        if (!login.errorShown) {
            views.boxes->Show(ErrorBox(account.texts, u"CorvaneToolbar.sendSMS.connectionError.getContacts.text",
                                       u"CorvaneToolbar.sendSMS.connectionError.caption"));
        }
    });
}

void StripCommands::SendMms() {
    auto self = m_strip.Lock();
    if (!self) {
        return;
    }
    std::u16string message = self->MessageText();
    // Placeholder text in the message box is not sent on as a message.
    if (self->MessageIsPlaceholderText()) {
        message.clear();
    }
    ComposerAfterLogin(true, std::move(message), self->RecipientText());
}

void StripCommands::SendPageAddress() {
    auto self = m_strip.Lock();
    if (!self) {
        return;
    }
    ComposerAfterLogin(false, self->Band().CurrentAddress(), self->RecipientText());
}

namespace {
// Unlike Start, this ignores whether the runner accepted the task. The command's CallOutcome is
// not used either.
void RunCall(ModuleContext& module, const FlowViews& views, const char* name,
             std::function<clicktocall::CallOutcome(const clicktocall::CallContext&)> command) {
    module.Runner().Start(name, [&module, views, command = std::move(command)](std::stop_token) {
        clicktocall::CallContext context{*views.strip, *views.boxes, *views.prompts, module.AddressBook(),
                                         module.Account()};
        command(context);
    });
}
}  // namespace

void StripCommands::Call() {
    RunCall(m_module, MakeViews(m_module, m_strip, m_boxes, m_prompts), "call", &clicktocall::CallCommand);
}

void StripCommands::VideoCall() {
    RunCall(m_module, MakeViews(m_module, m_strip, m_boxes, m_prompts), "video call", &clicktocall::VideoCallCommand);
}

void StripCommands::OpenSoftphone() {
    auto self = m_strip.Lock();
    // The softphone check runs here on the UI thread. If the strip is gone it counts as not
    // installed.
    const bool installed = self && self->SoftphoneInstalled();
    RunCall(m_module, MakeViews(m_module, m_strip, m_boxes, m_prompts), "web phone", [installed](const clicktocall::CallContext& context) {
        return clicktocall::OpenSoftphoneCommand(context, installed);
    });
}

LoginStepPlan LoginStepPlanFor(LoginCaller caller) {
    using platform::ui::Icon;
    switch (caller) {
        case LoginCaller::Contacts:
            // With its failure report on, the step has said why whenever it fails, except
            // when the saved credentials were refused with no dialog allowed to ask again:
            // that is no connection problem, and saying so would send the user looking
            // for one.
            return {true, LoginFailureBox{u"loginform.error.label", u"application.name", Icon::Warning}};
        case LoginCaller::History:
            // History runs the step without the send-failure report and shows no box afterwards.
            return {false, std::nullopt};
        case LoginCaller::PageMessage:
            return {false, LoginFailureBox{u"CorvaneToolbar.sendSMS.connectionError.sendMessage.text",
                                           u"CorvaneToolbar.sendSMS.connectionError.caption", Icon::Error}};
    }
    // A caller value outside the enum gets a default plan: no report and no box.
    return {};
}

void StripCommands::Contacts() {
    // The contacts dialog opens only when the log-in succeeded and the strip still exists by the
    // time the completion runs.
    LoginStep(LoginCaller::Contacts, [strip = m_strip](bool loggedIn) {
        if (auto self = strip.Lock(); self && loggedIn) {
            self->Dialogs()->OpenContacts(self->Band());
        }
    });
}

void StripCommands::History() {
    LoginStep(LoginCaller::History, [strip = m_strip](bool loggedIn) {
        if (auto self = strip.Lock(); self && loggedIn) {
            self->Dialogs()->OpenHistory(self->Band());
        }
    });
}

void StripCommands::LoginStep(LoginCaller caller, std::function<void(bool loggedIn)> done) {
    FlowViews views = MakeViews(m_module, m_strip, m_boxes, m_prompts);
    ModuleContext& module = m_module;
    auto ui = module.Ui();
    // done belongs to the UI thread: it is only moved through the worker, and is run and
    // destroyed by the posted work.
    auto handOver = std::make_shared<std::function<void(bool)>>(std::move(done));
    const LoginStepPlan plan = LoginStepPlanFor(caller);
    const bool started = Start("log-in step", [&module, views, ui, plan, handOver] {
        const AccountContext account = module.Account();
        const LoginStepOutcome login = EnsureLogin(*views.strip, *views.boxes, *views.prompts, module.AddressBook(),
                                                   plan.reportSendFailure, account);
        const bool loggedIn = login.LoggedIn();
        if (!loggedIn) {
            if (plan.failureBox && !login.errorShown) {
                TextTable& table = account.texts;
                views.boxes->Show({table.Get(plan.failureBox->textKey), table.Get(plan.failureBox->captionKey),
                                   plan.failureBox->icon, platform::ui::Buttons::Ok});
            }
        }
        // The completion is posted in every case, failure included, so done always learns the
        // outcome.
        ui->Post([&module, handOver, loggedIn] {
            if (loggedIn) {
                module.FetchPause().Lift();
            }
            // done is moved out and its slot nulled, so it runs once at most. Its captures are
            // then released here on the UI thread, not on the worker.
            auto done = std::move(*handOver);
            *handOver = nullptr;
            if (done) {
                done(loggedIn);
            }
        });
    });
    // When no worker starts, done is still answered with false on the UI thread, unless it has
    // already run.
    if (!started) {
        ui->Post([handOver] {
            if (*handOver) {
                (*handOver)(false);
            }
        });
    }
}

void StripCommands::FirstRunSettings() {
    auto strip = m_strip;
    ModuleContext& module = m_module;
    // The first-run question is taken on the worker. The settings command follows on the UI thread
    // only when that answer is true and the strip still exists.
    Start("first-run settings", [&module, strip] {
        if (module.Account().settings.TakeFirstRunQuestion()) {
            OnStrip(module, strip, [](CKBToolBarCtrl& self) { self.RunCommand(toolbar::kCmdSettings); });
        }
    });
}

void StripCommands::ExchangeCredentials() {
    ModuleContext& module = m_module;
    Start("credentials hand-off", [&module] { ExchangeCredentialsAtStart(module.Account()); });
}

bool StripCommands::FetchRecipientContacts(std::function<void(RecipientFetchResult result)> done) {
    auto self = m_strip.Lock();
    if (!self) {
        return false;
    }
    FlowViews views = MakeViews(m_module, m_strip, m_boxes, m_prompts);
    // The recipient box's view is the strip itself, reached only through this proxy from the
    // worker.
    auto box = std::make_shared<RecipientFetchViewProxy>(
        m_module.Ui(), platform::ui::QtViewRef<RecipientFetchView>(self.get(), self.get()));
    auto strip = m_strip;
    // Whether the strip is alive is checked at delivery time on the UI thread. A result arriving
    // after the strip is destroyed is dropped.
    auto onUi = OnUiThread<RecipientFetchResult>(m_module.Ui(), [strip, done = std::move(done)](RecipientFetchResult result) {
        if (strip.Lock() && done) {
            done(std::move(result));
        }
    });
    return RecipientBoxContactsFetchAsync(std::move(box), views.boxes, views.prompts, m_module.Account(),
                                          std::move(onUi), m_module.Runner());
}
