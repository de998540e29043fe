/*
 * Builds and runs the strip inside a host window: its labels, boxes, two splitter handles, five
 * tool buttons and the logo. Build refuses to run until SetUi has made the command object, then
 * chooses the language, reads the theme padding, makes and places the children, applies the
 * compact look, the saved splitter widths and the update lock, and copies the widths and typed
 * text of any other live strip. Every rectangle lives in m_rects and PlaceChildren copies them
 * onto the widgets, so each width change goes through WidenMessageBox or WidenRecipientBox.
 * Buttons and menu actions send command ids to RunCommand, which does nothing while the strip is
 * locked.
 */
#include "toolbar/toolbar_ctrl.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "clicktocall/softphone.h"
#include "config/language.h"
#include "config/registry_key.h"
#include "config/text_table.h"
#include "config/user_settings.h"
#include "platform/tasks/task_runner.h"
#include "platform/trace/trace.h"
#include "platform/ui/qt_view_ref.h"
#include "toolbar/module_context.h"
#include "toolbar/qt_message_boxes.h"
#include "toolbar/strip_commands.h"
#include "toolbar/strip_dialogs.h"
#include "toolbar/strip_logo.h"
#include "toolbar/strip_splitter.h"

using namespace toolbar;
namespace shell = platform::shell;

namespace {
// The width LayoutButtons gives button 4 in place of its size hint; the recipient splitter's
// rectangle is then taken from that button's geometry.
constexpr int kSplitterButtonWidth = 26;
// Set as the strip's window title in Build.
constexpr std::u16string_view kWindowText = u"Fennick2_Caption";
// ThemePadding opens this key under the current user and reads its ThemeActive value.
constexpr std::u16string_view kThemeKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ThemeManager\\";


// Indexed by button index; the loops in this file start at 2, so entries 0 and 1 are never read
// and the separators get no widget.
const char* const kButtonNames[kButtonCount] = {"separator0",    "separator1",     "sendSmsButton", "callButton",
                                                "splitterButton", "contactsButton", "optionsButton"};
// Icon resources by button index, with the same unused first two entries as the names above.
const char* const kButtonIcons[kButtonCount] = {nullptr, nullptr, ":/toolbar/send_sms.svg", ":/toolbar/call.svg",
                                                ":/toolbar/splitter_button.svg", ":/toolbar/contacts.svg",
                                                ":/toolbar/options.svg"};

// Rect keeps an exclusive right and bottom, while QRect built from two corners includes both,
// hence the minus one: the logo {0, 3, 30, 26} becomes (0, 3) to (29, 25), a 30 by 23 rectangle.
QRect ToQRect(const Rect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// A read that returns the fallback passed to ReadString counts as no value, which PaddingFor
// treats as "1"; a key that fails to open passes keyOpened false, and the result then leaves the
// default padding in place.
std::optional<Padding> ThemePadding() {
    RegistryKey key;
    key.SetRoot(RegistryKey::Root::CurrentUser);
    const bool opened = key.Open(kThemeKey, false);
    std::optional<std::u16string> value;
    if (opened) {
        const std::u16string text = key.ReadString(u"ThemeActive", u"\x1");
        if (text != u"\x1") {
            value = text;
        }
    }
    // The text is kept in value, a local string, so the view handed to PaddingFor stays valid for
    // the whole call.
    return PaddingFor(opened, value ? std::optional<std::u16string_view>(*value) : std::nullopt);
}

// Splitter positions are stored as decimal text, which ParseSplitterLocation reads back.
QString Decimal(int value) { return QString::number(value); }

// A child the strip keeps out of the accessibility tree: it is there for the layout only.
constexpr char kLayoutOnly[] = "relaystripLayoutOnly";

// The strip as screen readers meet it: a tool bar whose children are its controls, less
// the ones that only hold room for the layout (button 4, under the recipient splitter,
// does nothing and would be announced as a button that does nothing).
class StripAccessible final : public QAccessibleWidget {
public:
    // Gives the strip the tool bar role; its children are chosen by Children below.
    explicit StripAccessible(QWidget* strip) : QAccessibleWidget(strip, QAccessible::ToolBar) {}

    // Counted afresh from the live widget list on every call, so children flagged or added later
    // are followed.
    int childCount() const override { return static_cast<int>(Children().size()); }
    // Any index outside the filtered list, negative ones included, gives nullptr.
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = Children();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index))
                                                     : nullptr;
    }
    // A null interface, or one whose widget is not in the filtered list, gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr ? static_cast<int>(Children().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

private:
    // Keeps the strip's child widgets in creation order and leaves out separate windows, the menus
    // built on the strip itself (MakeMenu parents them to it), and any child marked with
    // kLayoutOnly.
    QList<QWidget*> Children() const {
        QList<QWidget*> children;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child != nullptr && !child->isWindow() && qobject_cast<QMenu*>(child) == nullptr &&
                !child->property(kLayoutOnly).toBool()) {
                children.append(child);
            }
        }
        return children;
    }
};

// Qt asks this factory for every object; nullptr for other classes lets Qt fall back to its own
// interfaces.
QAccessibleInterface* StripAccessibleFactory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    // The class name Qt passes is the meta-object name, so this matches only the strip class
    // itself.
    if (className == QLatin1String("CKBToolBarCtrl")) {
        return new StripAccessible(widget);
    }
    if (className == QLatin1String("CStripSplitter")) {
        // Announced as what it is: a handle that resizes the box before it.
        return new QAccessibleWidget(widget, QAccessible::Splitter);
    }
    return nullptr;
}
}  // namespace

// m_dialogs starts as the module's shared dialogs; SetDialogs may replace it later.
CKBToolBarCtrl::CKBToolBarCtrl(BandAccess& band, ModuleContext& module)
    : m_band(band), m_module(module), m_dialogs(module.Dialogs()) {
    // A function-local static runs the lambda once per process, so however many strips are made,
    // the factory is installed only once.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(StripAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    // Registers the strip with the module; the result says whether it is the module's first, which
    // CopyFromOtherStrips uses to choose between starting the version check and copying from
    // others.
    m_firstOfModule = m_module.AddStrip(this);
}

// Looks the key up in the module's text table, so labels follow the language chosen in Build.
QString CKBToolBarCtrl::Text(std::u16string_view key) const {
    return QString::fromStdU16String(m_module.Texts().Get(key));
}

CKBToolBarCtrl::~CKBToolBarCtrl() = default;

// Passing null restores the module's own dialogs instead of leaving the pointer empty.
void CKBToolBarCtrl::SetDialogs(std::shared_ptr<StripDialogs> dialogs) {
    m_dialogs = dialogs ? std::move(dialogs) : m_module.Dialogs();
}

// Calling this again replaces the command object with one built on the new boxes and prompts.
void CKBToolBarCtrl::SetUi(std::shared_ptr<platform::ui::MessageBoxes> boxes,
                           std::shared_ptr<platform::ui::Prompts> prompts) {
    m_boxes = std::move(boxes);
    m_prompts = std::move(prompts);
    m_commands = std::make_shared<StripCommands>(*this, m_module, m_boxes, m_prompts);
}

// Any index outside 0 to 6 gives nullptr; MakeChildren creates widgets only for indices 2 to 6.
QToolButton* CKBToolBarCtrl::Button(int index) const {
    return index >= 0 && index < kButtonCount ? m_buttons[static_cast<std::size_t>(index)] : nullptr;
}

// m_building stays true until the strip has copied from other strips, and is reset on the failure
// path too.
bool CKBToolBarCtrl::Build(const QRect& area, QWidget* hostWindow) {
    if (hostWindow == nullptr || m_built || !m_commands) {
        return false;  // the band gives the strip its boxes and prompts (SetUi) first
    }
    m_building = true;

    // The language, and with it the operator profile, goes into the table before anything
    // makes the process's session: the session takes its default domain and server from it.
    ChooseLanguage(m_module.Texts());
    // The display name of an empty language stands until the registry read below finds a stored
    // choice.
    m_languageName = LanguageDisplayName(u"");  // replaced below by what was chosen
    {
        RegistryKey key;
        key.SetRoot(RegistryKey::Root::CurrentUser);
        if (key.Open(u"SOFTWARE\\Orlix-Software\\Relaystrip\\", false)) {
            m_languageName = LanguageDisplayName(key.ReadString(u"DefaultLanguage", u""));
        }
    }

    setParent(hostWindow);
    setGeometry(area);
    setObjectName(QStringLiteral("relaystripStrip"));
    setWindowTitle(QString::fromStdU16String(std::u16string(kWindowText)));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Read before the children are made, since LayoutButtons sizes the buttons from this padding.
    m_padding = ThemePadding();
    if (!MakeChildren()) {
        m_building = false;
        return false;
    }
    // Both values must be known before ApplyLook, since the call button's state and the compact
    // look depend on them.
    m_softphoneInstalled = clicktocall::SoftphoneInstalledCheck();
    m_compact = m_module.Account().settings.AppCompact();
    ApplyLook();

    m_commands->FirstRunSettings();
    ApplySavedSplitters();
    m_built = true;
    // The module's lock covers strips opened after the update was found, not only the one that
    // found it.
    if (m_module.UpdateLocked()) {
        Lock();  // a mandatory update keeps every strip of the process disabled, new ones too
    }
    // Runs after the saved widths are applied, so a strip joining live ones ends at their widths
    // rather than the stored ones.
    CopyFromOtherStrips();

    m_building = false;
    if (m_module.Account().texts.GetSwitchIgnoringCase(u"Toolbar.talkwell.auth")) {
        m_commands->ExchangeCredentials();
    }
    show();
    return true;
}

bool CKBToolBarCtrl::MakeChildren() {
    m_logo = new CStripLogo(this);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setAccessibleName(Text(u"application.name"));
    m_logo->setToolTip(Text(u"application.name"));
    connect(m_logo, &CStripLogo::Clicked, this, &CKBToolBarCtrl::LogoClicked);

    // Every label takes the palette's shadow colour as its text colour.
    const QColor labelColour = palette().color(QPalette::Shadow);
    auto makeLabel = [&](const char* name, std::u16string_view key) {
        auto* label = new QLabel(Text(key), this);
        label->setObjectName(QString::fromLatin1(name));
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, labelColour);
        label->setPalette(labelPalette);
        label->setAccessibleName(Text(key));
        label->setToolTip(Text(key));
        return label;
    };
    m_textLabel = makeLabel("textLabel", u"CorvaneToolbar.text.label");
    m_recipientLabel = makeLabel("recipientLabel", u"CorvaneToolbar.to.label");

    MakeBoxes();

    m_messageSplitter = new CStripSplitter(CStripSplitter::Kind::Message, this);
    m_messageSplitter->setObjectName(QStringLiteral("messageSplitter"));
    m_messageSplitter->setAccessibleName(Text(u"CorvaneToolbar.messageSplitter.name"));
    m_messageSplitter->setToolTip(Text(u"CorvaneToolbar.messageSplitter.name"));
    // Each drag step of the message handle goes to SplitterDragged with true; releasing it stores
    // the positions.
    connect(m_messageSplitter, &CStripSplitter::Dragged, this, [this](int d) { SplitterDragged(true, d); });
    connect(m_messageSplitter, &CStripSplitter::DragEnded, this, &CKBToolBarCtrl::SaveSplitters);

    // The capability text decides, through ButtonLookOf, whether button 3 shows a drop-down arrow.
    const std::u16string mms = m_module.Account().texts.Get(u"Toolbar.capability.mms");
    const QFont guiFont = QApplication::font();
    // Indices 0 and 1 are separators, kept only as widths (m_separator0 and m_separator1) that
    // push the buttons right.
    for (int i = 2; i < kButtonCount; ++i) {
        auto* button = new QToolButton(this);
        m_buttons[static_cast<std::size_t>(i)] = button;
        button->setObjectName(QString::fromLatin1(kButtonNames[i]));
        button->setAutoRaise(true);
        button->setFont(guiFont);
        button->setIcon(QIcon(QString::fromLatin1(kButtonIcons[i])));
        button->setIconSize(QSize(28, 20));
        const ButtonLook look = ButtonLookOf(i, mms);
        const std::u16string_view key = kStringPoolKeys[static_cast<std::size_t>(i)];
        if (look.showsText) {
            button->setText(Text(key));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        } else {
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        button->setAccessibleName(look.showsText ? Text(key) : Text(u"CorvaneToolbar.to.label"));
        button->setToolTip(look.showsText ? Text(key) : Text(u"CorvaneToolbar.to.label"));
        // The command a click sends: button 3 carries 32768 + 3 = 32771, which is kCmdCall.
        button->setProperty("command", kFirstCommand + i);
        // A whole-button drop-down always opens the options menu; a button with an arrow gets its
        // own menu from MenuOfButton; any other button gets none.
        const int menuId = look.kind == ButtonKind::WholeDropDown ? kMenuOptions : (look.hasArrow ? MenuOfButton(i) : 0);
        if (menuId != 0) {
            auto* menu = new QMenu(button);
            menu->setObjectName(QStringLiteral("menu%1").arg(menuId));
            // The menu is rebuilt each time it opens, so the enabled states follow the current
            // address, the softphone check and the lock; reparenting the actions moves them into
            // the button's menu so deleting the temporary menu leaves them alive.
            connect(menu, &QMenu::aboutToShow, this, [this, menu, menuId] {
                menu->clear();
                QMenu* filled = MakeMenu(menuId);
                for (QAction* action : filled->actions()) {
                    action->setParent(menu);
                    menu->addAction(action);
                }
                delete filled;
            });
            button->setMenu(menu);
            // InstantPopup makes any click open the menu; MenuButtonPopup keeps a click on the
            // button for its own command and the arrow for the menu.
            button->setPopupMode(look.kind == ButtonKind::WholeDropDown ? QToolButton::InstantPopup
                                                                        : QToolButton::MenuButtonPopup);
        }
        // Button 4 gets no click handler, no tab stop and no accessible entry, because the
        // recipient splitter sits over it.
        if (i == 4) {
            // Button 4 only reserves the room the recipient splitter is drawn in.
            button->setFocusPolicy(Qt::NoFocus);
            button->setEnabled(true);
            button->setProperty(kLayoutOnly, true);
        } else {
            button->setFocusPolicy(Qt::TabFocus);
            connect(button, &QToolButton::clicked, this, [this, i] {
                RunCommand(kFirstCommand + i);
                update();
            });
        }
        // Lets eventFilter catch Alt+Down on each button to open its drop-down.
        button->installEventFilter(this);
    }

    m_recipientSplitter = new CStripSplitter(CStripSplitter::Kind::Recipient, this);
    m_recipientSplitter->setObjectName(QStringLiteral("recipientSplitter"));
    m_recipientSplitter->setAccessibleName(Text(u"CorvaneToolbar.recipientSplitter.name"));
    m_recipientSplitter->setToolTip(Text(u"CorvaneToolbar.recipientSplitter.name"));
    connect(m_recipientSplitter, &CStripSplitter::Dragged, this, [this](int d) { SplitterDragged(false, d); });
    connect(m_recipientSplitter, &CStripSplitter::DragEnded, this, &CKBToolBarCtrl::SaveSplitters);

    // Focus runs from the message box to the recipient box, then buttons 2, 3, 5 and 6, then the
    // logo; button 4 is skipped.
    setTabOrder(m_messageBox, m_recipientBox);
    QWidget* previous = m_recipientBox;
    for (int i : {2, 3, 5, 6}) {
        setTabOrder(previous, m_buttons[static_cast<std::size_t>(i)]);
        previous = m_buttons[static_cast<std::size_t>(i)];
    }
    setTabOrder(previous, m_logo);

    PlaceChildren();
    return true;
}

void CKBToolBarCtrl::LayoutButtons() {
    // The buttons start after the indent and both separator widths; with separators of 456 and 333
    // the first button starts at 30 + 456 + 333 = 819, and widening a box grows a separator so the
    // buttons move right.
    int x = kFirstButtonIndent + m_separator0 + m_separator1;
    const int stripHeight = std::max(height(), 26);
    for (int i = 2; i < kButtonCount; ++i) {
        QToolButton* button = m_buttons[static_cast<std::size_t>(i)];
        // Button 4 keeps its fixed width and gets no padding.
        int w = i == 4 ? kSplitterButtonWidth : button->sizeHint().width();
        int h = button->sizeHint().height();
        if (m_padding && i != 4) {
            w += 2 * m_padding->across;
            // A padded height is the 20-pixel icon height plus the padding above and below plus 2:
            // a down padding of 3 gives 28.
            h = 20 + 2 * m_padding->down + 2;
        }
        // The strip counts as at least 26 tall, so a padded 28 in a 26-pixel strip is cut to 26.
        h = std::min(h, stripHeight);
        button->setGeometry(x, 0, w, h);
        x += w;
    }
    const QRect splitterButton = m_buttons[4]->geometry();
    // The recipient splitter follows button 4, so each relayout moves the handle with the buttons.
    m_rects.recipientSplitter = {splitterButton.left(), 0, splitterButton.left() + splitterButton.width(), 25};
}

void CKBToolBarCtrl::PlaceChildren() {
    // Must run first, because the recipient splitter rectangle placed at the end comes from button
    // 4's new geometry.
    LayoutButtons();
    m_logo->setGeometry(ToQRect(m_rects.logo));
    m_textLabel->setGeometry(ToQRect(m_rects.textLabel));
    m_messageBox->setGeometry(ToQRect(m_rects.messageBox));
    m_counter->setGeometry(ToQRect(m_rects.counter));
    m_messageSplitter->setGeometry(ToQRect(m_rects.messageSplitter));
    m_recipientLabel->setGeometry(ToQRect(m_rects.recipientLabel));
    // The box's height includes its drop-down list; the edit part keeps one line.
    QRect box = ToQRect(m_rects.recipientBox);
    // With the message box from 5 to 26 the edit part is 21 pixels tall, while the stored bottom
    // of 270 still bounds the drop-down list.
    box.setHeight(m_rects.messageBox.bottom - m_rects.messageBox.top);
    m_recipientBox->setGeometry(box);
    m_recipientSplitter->setGeometry(ToQRect(m_rects.recipientSplitter));
    // Raised above button 4, which shares its area and was created earlier.
    m_recipientSplitter->raise();
}

void CKBToolBarCtrl::ApplyLook() {
    const auto states = ButtonStates(m_compact, m_softphoneInstalled, m_module.Account().settings.Click2Call());
    for (int i = 2; i < kButtonCount; ++i) {
        QToolButton* button = m_buttons[static_cast<std::size_t>(i)];
        button->setVisible(!states[static_cast<std::size_t>(i)].hidden);
        // A locked strip keeps every button disabled whatever the state table allows.
        button->setEnabled(states[static_cast<std::size_t>(i)].enabled && !m_locked);
    }
    // In compact mode every child here is hidden as well, which leaves the logo.
    for (QWidget* child : std::initializer_list<QWidget*>{m_textLabel, m_messageBox, m_counter, m_messageSplitter,
                                                          m_recipientLabel, m_recipientBox, m_recipientSplitter}) {
        child->setVisible(!m_compact);
    }
}

void CKBToolBarCtrl::ApplySavedSplitters() {
    UserSettings& settings = m_module.Account().settings;
    const int location = ParseSplitterLocation(settings.SplitterLocation());
    const int location2 = ParseSplitterLocation(settings.SplitterLocation2());
    // The recipient widening is worked out from the message splitter's right edge after the first
    // widening has moved it, so these two steps cannot swap.
    WidenMessageBox(InitialMessageWiden(location, m_rects.messageSplitter.right));
    WidenRecipientBox(InitialRecipientWiden(m_rects.messageSplitter.right, location2, m_rects.recipientSplitter.left));
}

void CKBToolBarCtrl::CopyFromOtherStrips() {
    // Only the module's first strip starts the version check, on the module's task runner; the
    // check and the view reference are captured by copy into the task.
    if (m_firstOfModule) {
        const auto& check = m_module.VersionCheckOfFirstStrip();
        auto self = platform::ui::QtViewRef<CKBToolBarCtrl>(this, this);
        if (check) {
            m_module.Runner().Start("version check", [check, self](std::stop_token) { check(self); });
        }
        return;
    }
    CKBToolBarCtrl* first = nullptr;
    for (CKBToolBarCtrl* other : m_module.LiveStrips()) {
        if (other == this) {
            continue;
        }
        if (first == nullptr) {
            first = other;
        }
        // Adopts each other strip's widths by widening by the difference: an other message box 400
        // wide against this one's 345 widens this by 55.
        WidenMessageBox(other->m_rects.messageBox.Width() - m_rects.messageBox.Width());
        WidenRecipientBox(other->m_rects.recipientBox.Width() - m_rects.recipientBox.Width());
    }
    if (first == nullptr) {
        return;
    }
    // Typed text and recipients come from the first other strip only.
    if (!first->m_messageBox->TypedText().isEmpty()) {
        SetMessageTyped(first->m_messageBox->TypedText());
    }
    const QString recipients = first->m_recipientBox->currentText();
    if (!recipients.isEmpty()) {
        m_recipientBox->SetTextQuietly(recipients);
    }
}

void CKBToolBarCtrl::WidenMessageBox(int delta) {
    // A zero step, or a call before the boxes exist, changes nothing and skips the relayout.
    if (delta == 0 || !m_messageBox) {
        return;
    }
    WidenMessage(m_rects, m_separator0, delta);
    PlaceChildren();
}

void CKBToolBarCtrl::WidenRecipientBox(int delta) {
    if (delta == 0 || !m_recipientBox) {
        return;
    }
    // When WidenRecipient refuses the step, nothing was changed, so the relayout is skipped.
    if (WidenRecipient(m_rects, m_separator1, delta)) {
        PlaceChildren();
    }
}

void CKBToolBarCtrl::SplitterDragged(bool messageSplitter, int delta) {
    if (messageSplitter) {
        // The step is checked against the handle's new left edge; when it is refused, no strip
        // moves.
        if (!MessageSplitterMoveAllowed(m_rects.messageSplitter.left + delta)) {
            return;
        }
        // Remembered as the screen x of the handle's right edge, taken before this step's
        // widening, and stored when the drag ends.
        m_pendingSplitterLocation = mapToGlobal(QPoint(m_rects.messageSplitter.right, 0)).x();
        // Each live strip, this one included, widens by the same step, so all open strips keep
        // equal widths.
        for (CKBToolBarCtrl* strip : m_module.LiveStrips()) {
            strip->WidenMessageBox(delta);
        }
        return;
    }
    // The recipient limits apply to the distance between the two handles' left edges, not to the
    // handle's own position.
    const int distance = m_rects.recipientSplitter.left - m_rects.messageSplitter.left;
    if (!RecipientSplitterMoveAllowed(distance, delta)) {
        return;
    }
    // Stored as the gap between the two handles' right edges.
    m_pendingSplitterLocation2 = m_rects.recipientSplitter.right - m_rects.messageSplitter.right;
    for (CKBToolBarCtrl* strip : m_module.LiveStrips()) {
        strip->WidenRecipientBox(delta);
    }
}

void CKBToolBarCtrl::SaveSplitters() {
    std::optional<std::u16string> location;
    std::optional<std::u16string> location2;
    if (m_pendingSplitterLocation) {
        // std::exchange clears the pending value, so a second release with no drag in between
        // writes nothing.
        location = Decimal(*std::exchange(m_pendingSplitterLocation, std::nullopt)).toStdU16String();
    }
    if (m_pendingSplitterLocation2) {
        location2 = Decimal(*std::exchange(m_pendingSplitterLocation2, std::nullopt)).toStdU16String();
    }
    if (!location && !location2) {
        return;
    }
    // The strips already show the new widths; a position that cannot be stored only means
    // the next window opens with the old one.
    ModuleContext& module = m_module;
    // The writes run on the module's setting queue; a failed write is only traced, since the
    // strips already show the new widths.
    module.SettingWrites().Post([&module, location, location2](std::stop_token) {
        UserSettings& settings = module.Account().settings;
        if (location && settings.SetSplitterLocation(*location) != WriteResult::Written) {
            platform::trace::Line(std::string_view("Strip: the message box's width could not be stored"));
        }
        if (location2 && settings.SetSplitterLocation2(*location2) != WriteResult::Written) {
            platform::trace::Line(std::string_view("Strip: the recipient box's width could not be stored"));
        }
    });
}

QMenu* CKBToolBarCtrl::MakeMenu(int menuId) {
    MenuConditions conditions;
    // Kept in a local string because the conditions hold only a view of it, and it must outlive
    // the MenuItems call.
    const std::u16string mms = m_module.Account().texts.Get(u"Toolbar.capability.mms");
    conditions.mmsCapability = mms;
    conditions.addressEmpty = m_band.CurrentAddress().empty();
    conditions.softphoneInstalled = m_softphoneInstalled;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menu%1").arg(menuId));
    for (const MenuItem& item : MenuItems(menuId, conditions)) {
        // Command 0 marks a separator in the item list.
        if (item.command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(Text(item.textKey));
        action->setObjectName(QStringLiteral("command%1").arg(item.command));
        action->setData(item.command);
        // A locked strip shows every action disabled, on top of each item's own condition.
        action->setEnabled(item.enabled && !m_locked);
        const int command = item.command;
        connect(action, &QAction::triggered, this, [this, command] {
            RunCommand(command);
            update();
        });
    }
    return menu;
}

void CKBToolBarCtrl::ShowMenuBelow(int menuId, QWidget* anchor) {
    QMenu* menu = MakeMenu(menuId);
    // The menu deletes itself once closed, so each call builds a fresh one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Opens one pixel below the anchor's bottom-left corner.
    menu->popup(anchor->mapToGlobal(anchor->rect().bottomLeft() + QPoint(0, 1)));
}

void CKBToolBarCtrl::ShowDropDown(int index) {
    QToolButton* button = Button(index);
    // Nothing opens for a button without a menu or one that is disabled, as every button is while
    // the strip is locked.
    if (button != nullptr && button->menu() != nullptr && button->isEnabled()) {
        button->showMenu();
        update();
    }
}

void CKBToolBarCtrl::LogoClicked() {
    // Which way the logo acts is decided by LogoClickAction from the compact mode and the module's
    // update lock.
    if (LogoClickAction(m_compact, m_module.UpdateLocked()) == LogoAction::NavigateToUpdatePage) {
        m_band.Navigate(m_module.Account().texts.Get(u"Toolbar.msdn.url"));
        return;
    }
    ShowMenuBelow(kMenuLogo, m_logo);
}

void CKBToolBarCtrl::RunCommand(int command) {
    // A second guard beside the disabled widgets: no command runs while the strip is locked,
    // whatever sent it.
    if (m_locked) {
        return;
    }
    switch (command) {
        case kCmdSendSms:
            m_commands->SendSms(false);
            break;
        // The logo menu's send SMS differs from the button's only by the true passed here.
        case kCmdLogoSendSms:
            m_commands->SendSms(true);
            break;
        case kCmdSendMms:
        case kCmdLogoSendMms:
            m_commands->SendMms();
            break;
        case kCmdSendUrl:
            m_commands->SendPageAddress();
            break;
        case kCmdCall:
            m_commands->Call();
            break;
        case kCmdVideoCall:
            m_commands->VideoCall();
            break;
        case kCmdWebPhone:
            m_commands->OpenSoftphone();
            break;
        case kCmdContacts:
        case kCmdLogoContacts:
            m_commands->Contacts();
            break;
        case kCmdSettings:
        case kCmdSettingsButton:
            SettingsCommand();
            break;
        case kCmdHistory:
        case kCmdLogoHistory:
            m_commands->History();
            break;
        case kCmdHelp:
        case kCmdLogoHelp:
            m_dialogs->OpenHelp(m_band);
            break;
        default:
            break;  // 32772 and the separators do nothing
    }
}

void CKBToolBarCtrl::SettingsCommand() {
    // -1 means no log-in option has been chosen yet.
    if (m_module.Account().settings.LoginOption() != -1) {
        ShowSettingsDialog();
        return;
    }
    // No log-in option chosen yet: the page is reloaded first, and the dialog follows
    // whether or not the page gets ready. Nothing is stored for the user here: with no
    // choice made the option stays unchosen (and the dialog shows no radio selected),
    // rather than "save the password and log in automatically" that nobody picked.
    QPointer<CKBToolBarCtrl> self(this);
    // The QPointer lets the callback see whether the strip was destroyed during the reload, and
    // then it does nothing.
    m_band.RefreshThen([self] {
        if (self) {
            self->ShowSettingsDialog();
        }
    });
}

void CKBToolBarCtrl::ShowSettingsDialog() {
    QPointer<CKBToolBarCtrl> self(this);
    m_dialogs->OpenSettings(m_band, [self] {
        if (!self) {
            return;  // the window closed while the dialog was open
        }
        // In compact mode the call button stays hidden, so its rule is not applied.
        if (!self->m_compact) {
            self->ApplyCallButtonRule();
        }
        self->update();
    });
}

void CKBToolBarCtrl::ApplyCallButtonRule() {
    // A compact, busy or locked strip, or one whose call button does not exist yet, keeps its
    // button as it is.
    if (m_compact || m_busy || m_locked || !m_buttons[3]) {
        return;
    }
    m_buttons[3]->setEnabled(CallButtonEnabled(m_softphoneInstalled, m_module.Account().settings.Click2Call()));
}

void CKBToolBarCtrl::Lock() {
    // Also makes RunCommand and every new menu action inert, not just the widgets disabled below.
    m_locked = true;
    for (QToolButton* button : m_buttons) {
        if (button != nullptr) {
            button->setEnabled(false);
        }
    }
    // The logo is not in this list, so it still takes clicks while the strip is locked.
    for (QWidget* child : std::initializer_list<QWidget*>{m_textLabel, m_messageBox, m_counter, m_messageSplitter,
                                                          m_recipientLabel, m_recipientBox, m_recipientSplitter}) {
        if (child != nullptr) {
            child->setEnabled(false);
        }
    }
    // Marks the module, so strips built later lock themselves in Build.
    m_module.SetUpdateLocked();
}

void CKBToolBarCtrl::OpenSmsComposer(const std::u16string& escapedText, const std::u16string& recipients) {
    OpenComposer(false, escapedText, recipients);
}

void CKBToolBarCtrl::OpenComposer(bool mms, const std::u16string& text, const std::u16string& recipients) {
    // The composer takes its own copy of the texts; what the strip's boxes hold (an SMS
    // being typed there) stays until the user sends or clears it.
    m_dialogs->OpenComposer(m_band, mms, text, recipients);
}

void CKBToolBarCtrl::OpenComposerWithPicture(const std::u16string& pictureAddress) {
    m_dialogs->OpenComposerWithPicture(m_band, pictureAddress);
}

// Passes the step and its completion callback on to the command object.
void CKBToolBarCtrl::RunLoginStep(LoginCaller caller, std::function<void(bool loggedIn)> done) {
    m_commands->LoginStep(caller, std::move(done));
}

bool CKBToolBarCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QToolButton*>(watched);
        // Alt+Down on one of buttons 2 to 6 opens that button's drop-down and consumes the key;
        // any other key goes on to the default handling.
        if (button != nullptr && keyEvent->key() == Qt::Key_Down && (keyEvent->modifiers() & Qt::AltModifier)) {
            for (int i = 2; i < kButtonCount; ++i) {
                if (m_buttons[static_cast<std::size_t>(i)] == button) {
                    ShowDropDown(i);
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CKBToolBarCtrl::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, then the strip asks for a repaint at its new size.
    QWidget::resizeEvent(event);
    update();
}
