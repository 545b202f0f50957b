/*
 * Builds the notifications page out of settings cards and keeps its controls in step with one
 * shared value, the WebhookSettings held by AppSettings. The text fields and templates write an
 * edit by copying that value, changing one member and assigning the whole back. On
 * webhookSettingsChanged they read the value again and leave a control alone whose text already
 * matches, so an edit does not echo, while the page shows or hides the blocks that depend on a
 * switch. The constructor creates its widgets first and calls refreshChannels last, because that
 * method indexes the lists filled on the way. A test send runs as a coroutine that may outlive the
 * page and reports back through m_testResult and refreshTest.
 */
#include "SettingsWindow/NotificationSettingsPage.h"

#include "Settings/AppSettings.h"
#include "Settings/NtfyDestination.h"
#include "Settings/WebhookSender.h"
#include "SettingsWindow/SettingsCard.h"
#include "SettingsWindow/SettingsCardTitles.h"
#include "SettingsWindow/SettingsPageParts.h"
#include "SettingsWindow/SettingsStatusBanner.h"
#include "SettingsWindow/SettingsToggleRow.h"
#include "Shell/Kit/BusySpinner.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SettingBinding.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/SymbolView.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/Async/Spawn.h"
#include "Support/L10n/L10n.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Role = SettingsRoleLabel::Role;

QString notifyText(const char* key)
{
    // The key must be plain Latin-1 text, as it is widened byte by byte before the lookup.
    return L10n::tr(QString::fromLatin1(key));
}

// The credential fields' font: the callout size in the monospaced design.
QFont credentialFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(KitStyle::calloutPointSize);
    return font;
}

// A group's caption: caption size, medium weight, secondary colour.
SettingsRoleLabel* groupLabel(const QString& text, QWidget* parent)
{
    return new SettingsRoleLabel(text, KitText::font(KitStyle::captionPointSize + 1, QFont::Medium), Role::secondary,
                                 parent);
}

// A group: its caption above its control(s), 4 apart.
QWidget* group(const QString& caption, const QList<QWidget*>& controls, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addWidget(groupLabel(caption, box));
    // Adding a control to the layout makes box its parent, whatever parent it was created with, so
    // the whole group is shown, hidden and deleted together.
    for (QWidget* control : controls)
        stack->addWidget(control);
    return box;
}

// A channel's settings under its switch, 35 in from the leading edge.
QVBoxLayout* channelBlockLayout(QWidget* block)
{
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(35, 0, 0, 0);
    stack->setSpacing(10);
    return stack;
}

// Ties an event to the members of WebhookSettings that hold its switch and its template. The
// pointers to members let one loop build the rows and one lookup find the right field, with no
// switch statement over the events.
struct EventRow
{
    WebhookEvent event;
    bool WebhookSettings::* enabled;
    QString WebhookSettings::* text;
    // The name handed to SettingField::of together with the enabled pointer; the two have to refer
    // to the same member.
    const char* enabledName;
    SymbolName symbol;
};

// The order here is the order of the rows on the events card and of m_templates. An event without
// an entry gets neither a switch nor a template field on the page.
const EventRow eventRows[] = {
    {WebhookEvent::downloadComplete, &WebhookSettings::notifyEventComplete, &WebhookSettings::templateComplete,
     "notifyEventComplete", "checkmark.circle"_sym},
    {WebhookEvent::downloadFailed, &WebhookSettings::notifyEventFailed, &WebhookSettings::templateFailed,
     "notifyEventFailed", "exclamationmark.triangle"_sym},
    {WebhookEvent::allComplete, &WebhookSettings::notifyEventAllComplete, &WebhookSettings::templateAllComplete,
     "notifyEventAllComplete", "checkmark.seal"_sym},
    {WebhookEvent::firmwareUnsigned, &WebhookSettings::notifyEventUnsigned, &WebhookSettings::templateUnsigned,
     "notifyEventUnsigned", "clock.badge.xmark"_sym},
    {WebhookEvent::planUpdated, &WebhookSettings::notifyEventPlan, &WebhookSettings::templatePlan, "notifyEventPlan",
     "checklist"_sym},
};

// Finds an event's entry by a linear search over the few rows. An event that is not in the table
// yields the first entry, so its caller would read and write the downloadComplete template; a new
// event therefore needs its own row before a WebhookTemplateEdit is made for it.
const EventRow& eventRow(WebhookEvent event)
{
    for (const EventRow& row : eventRows)
        if (row.event == event)
            return row;
    return eventRows[0];
}

// A switch bound to a Boolean member of the webhook settings.
SettingBinding::Target webhookTarget(AppSettings& settings, const QString& title, SettingField field)
{
    // The target names the whole webhookSettings property, and the field picks the one member
    // inside it that the control edits.
    return {&settings, "webhookSettings", title, std::nullopt, std::move(field)};
}

} // namespace

// --- WebhookTextField ----------------------------------------------------------------------

WebhookTextField::WebhookTextField(AppSettings& settings, QString WebhookSettings::* member, const QString& title,
                                   const QString& placeholder, bool masked, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_member(member), m_edit(new SettingsLineEdit(this))
{
    // Without a right-hand button the edit fills the row; a masked field gives up the width of the
    // show button.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_edit->setFont(credentialFont());
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAccessibleName(title);
    m_edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    row->addWidget(m_edit, 1);
    // A plain field leaves m_show null, so a caller of showButton() has to check for that.
    if (masked) {
        m_show = new QToolButton(this);
        m_show->setCheckable(true);
        m_show->setChecked(false);
        m_show->setFocusPolicy(Qt::StrongFocus);
        m_show->setAccessibleName(notifyText("prefs.notify.secret.show"));
        m_show->setToolTip(m_show->accessibleName());
        // Picks the symbol from the button's checked state: the plain eye while the text is
        // masked, the slashed one while it is readable. The colour is read from the environment at
        // each call, so the lambda runs once now and again after each toggle.
        const auto showIcon = [this] {
            const QColor color = KitEnvironment::of(this).secondary();
            m_show->setIcon(SymbolCatalog::icon(m_show->isChecked() ? "eye.slash"_sym : "eye"_sym, color));
        };
        showIcon();
        // The lambda holds its own copy of showIcon, since the local one is gone once the
        // constructor returns.
        connect(m_show, &QToolButton::toggled, this, [this, showIcon](bool shown) {
            m_edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
            showIcon();
        });
        row->addWidget(m_show);
    }
    // textEdited is emitted for the user's edits but not for setText, so a value that refresh puts
    // into the field is not written back to the settings.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Starts from the current settings rather than from a value kept in the field, so members
        // changed elsewhere since the last keystroke survive the assignment of the whole value.
        WebhookSettings copy = m_settings.webhookSettings();
        copy.*m_member = text;
        m_settings.setWebhookSettings(copy);
    });
    connect(&settings, &AppSettings::webhookSettingsChanged, this, &WebhookTextField::refresh);
    refresh();
}

// Runs once from the constructor to load the stored text and then on every change of the webhook
// settings, including changes to other members, for which the comparison below finds nothing to
// do.
void WebhookTextField::refresh()
{
    const QString& value = m_settings.webhookSettings().*m_member;
    // Only a change from elsewhere is shown: the field being typed in keeps its cursor.
    if (m_edit->text() == value)
        return;
    // setText still emits textChanged; blocking it keeps a change that came from the settings from
    // looking like a new one to whoever listens to the edit.
    const QSignalBlocker blocker(m_edit);
    m_edit->setText(value);
}

// --- WebhookTemplateEdit -------------------------------------------------------------------

WebhookTemplateEdit::WebhookTemplateEdit(AppSettings& settings, WebhookEvent event, QWidget* parent)
    : QPlainTextEdit(parent), m_settings(settings), m_event(event)
{
    setFont(KitText::font(KitStyle::calloutPointSize + 1));
    setPlaceholderText(WebhookEvents::defaultTemplate(event));
    setAccessibleName(WebhookEvents::title(event));
    // Tab moves on to the next control instead of putting a tab character into the template.
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The layout may stretch the field sideways only; its height is set by fitHeight.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Unlike textEdited on a line edit, textChanged also fires for text set by code. The height is
    // fitted first, so it follows the text even when the stored template already equals it and the
    // handler returns early.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        const QString text = toPlainText();
        WebhookSettings copy = m_settings.webhookSettings();
        // A reference into the local copy: the assignment below changes copy, which then goes back
        // to the settings as a whole.
        QString& stored = copy.*eventRow(m_event).text;
        if (stored == text)
            return;
        stored = text;
        m_settings.setWebhookSettings(copy);
    });
    connect(&settings, &AppSettings::webhookSettingsChanged, this, &WebhookTemplateEdit::refresh);
    refresh();
    // refresh returns early when the stored template is empty, as the new field is empty too, so
    // the height for the placeholder has to be set here.
    fitHeight();
}

// Computes the height from the current width and text. With a line spacing of 16, a document
// margin of 4 and contents margins of 1, a text that takes two lines gives 2 * 16 + 2 * 4 + 1 + 1
// + 2 = 44. The width is passed through from the base class.
QSize WebhookTemplateEdit::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int margin = int(document()->documentMargin());
    // Before the first layout the viewport can be narrower than the two margins; the lower bound
    // of 1 keeps the wrapping rectangle from getting a zero or negative width.
    const int width = std::max(1, viewport()->width() - 2 * margin);
    // The lines the text takes at the current width (the placeholder's while empty), one
    // to three of them.
    const QString shown = toPlainText().isEmpty() ? placeholderText() : toPlainText();
    // Paragraphs are measured one by one and added up. At a line spacing of 16, a paragraph that
    // wraps to a height of 32 counts as 32 / 16 = 2 lines, and an empty one still counts as 1, so
    // a blank line between two paragraphs takes its space.
    int lines = 0;
    for (const QString& paragraph : shown.split(QLatin1Char('\n')))
        lines += std::max(1,
                          metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, paragraph).height()
                              / std::max(1, metrics.lineSpacing()));
    // A text of five lines is held at three, and the vertical scroll bar gives access to the rest.
    lines = std::clamp(lines, 1, 3);
    const QMargins margins = contentsMargins();
    return {QPlainTextEdit::sizeHint().width(),
            lines * metrics.lineSpacing() + 2 * margin + margins.top() + margins.bottom() + 2};
}

// Handles Qt's events and shares its name with the event() that returns the WebhookEvent; the
// argument tells them apart. The base class goes first, so the outline, which depends on the
// focus, is drawn after the base class has dealt with the paint event.
bool WebhookTemplateEdit::event(QEvent* event)
{
    const bool handled = QPlainTextEdit::event(event);
    if (event->type() == QEvent::Paint)
        SettingsLineEdit::drawOutline(this, hasFocus());
    return handled;
}

void WebhookTemplateEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // The height follows the width: a narrower field wraps onto more lines.
    fitHeight();
}

// Shows a template changed elsewhere. The comparison matters while the user types: setPlainText
// would put the cursor back to the start and drop the undo history.
void WebhookTemplateEdit::refresh()
{
    const QString& value = m_settings.webhookSettings().*eventRow(m_event).text;
    if (toPlainText() == value)
        return;
    // Without the blocker textChanged would run the constructor's handler for a change that came
    // from the settings. As that handler also fits the height, the height is fitted by hand below.
    const QSignalBlocker blocker(this);
    setPlainText(value);
    fitHeight();
}

// Pins the field to the height sizeHint asks for. setFixedHeight can cause a resize event, which
// calls this method again; the check ends that chain once the height is right. It also looks at
// the minimum height, because a field that merely happens to have the right height is not yet
// fixed to it.
void WebhookTemplateEdit::fitHeight()
{
    const int height = sizeHint().height();
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
}

// --- NotificationSettingsPage --------------------------------------------------------------

NotificationSettingsPage::NotificationSettingsPage(AppSettings& settings, WebhookSender* sender, QWidget* parent)
    : SettingsPage(SettingsDestination::notifications, parent), m_settings(settings), m_sender(sender)
{
    // Local notifications.
    auto* mac = new SettingsCard(notifyText(SettingsCardTitle::notifyMac));
    auto* download =
        new SettingsToggleRow(notifyText("prefs.notify.mac.download.title"),
                              notifyText("prefs.notify.mac.download.detail"), "arrow.down.circle"_sym, mac);
    new ToggleBinding(download->toggle(), {&settings, "notifyOnDownloadComplete", download->titleLabel()->text()});
    mac->addRow(download);
    mac->addRow(new SettingsDivider(mac));
    auto* devices = new SettingsToggleRow(notifyText("prefs.notify.mac.devices.title"),
                                          notifyText("prefs.notify.mac.devices.detail"), "ipad.and.iphone"_sym, mac);
    new ToggleBinding(devices->toggle(), {&settings, "notifyDeviceArrivalInBackground", devices->titleLabel()->text()});
    mac->addRow(devices);
    auto* permission = new SettingsRoleLabel(notifyText("prefs.notify.mac.permission"),
                                             KitText::font(KitStyle::captionPointSize + 1), Role::secondary, mac);
    permission->setWordWrap(true);
    mac->addRow(permission);
    addCard(mac);

    // Channels.
    auto* channels =
        new SettingsCard(notifyText(SettingsCardTitle::notifyChannels), notifyText("prefs.notify.channels.subtitle"));
    channels->addRow(new SettingsSymbolLabel("key.fill"_sym, notifyText("prefs.notify.keychain"),
                                             KitText::font(KitStyle::captionPointSize + 1), Role::secondary, channels));
    // The message starts empty and the lambda below fills it in before the page is first shown.
    m_banner = new SettingsStatusBanner(notifyText("secrets.error.title"), QString(),
                                        "exclamationmark.triangle.fill"_sym, KitStyle::orange(), channels);
    channels->addRow(m_banner);
    // No stored failure means an empty message and a hidden banner; a failure that clears while
    // the page is open therefore takes the banner away again.
    const auto refreshBanner = [this] {
        const std::optional<QString>& failure = m_settings.secretStoreFailure();
        m_banner->messageLabel()->setText(failure.value_or(QString()));
        m_banner->setVisible(failure.has_value());
    };
    refreshBanner();
    connect(&settings, &AppSettings::secretStoreFailureChanged, this, refreshBanner);

    // Adds a channel's switch row and the empty block below it, and returns the block for the
    // caller to fill. Row and block are appended to m_channels and m_blocks together, so both
    // share one index given by the order of the calls: 0 is ntfy, 1 Telegram, 2 Discord and 3 the
    // generic webhook. refreshChannels relies on that order.
    const auto addChannel = [&](const QString& title, const QString& detail, SymbolName symbol,
                                bool WebhookSettings::* member, const char* memberName) {
        // The list is still empty for the first channel, so four channels get three dividers.
        if (!m_channels.isEmpty())
            channels->addRow(new SettingsDivider(channels));
        auto* row = new SettingsToggleRow(title, detail, symbol, channels);
        new ToggleBinding(row->toggle(), webhookTarget(settings, title, SettingField::of(member, memberName)));
        channels->addRow(row);
        auto* block = new QWidget(channels);
        channels->addRow(block);
        m_channels << row;
        m_blocks << block;
        return block;
    };

    // ntfy.
    QWidget* ntfy = addChannel(QStringLiteral("ntfy"), notifyText("prefs.notify.ntfy.detail"),
                               "bell.and.waves.left.and.right"_sym, &WebhookSettings::notifyNtfy, "notifyNtfy");
    QVBoxLayout* ntfyStack = channelBlockLayout(ntfy);
    const QString topicTitle = notifyText("prefs.notify.ntfy.topic");
    m_topic = new WebhookTextField(settings, &WebhookSettings::ntfyTopic, topicTitle,
                                   notifyText("prefs.notify.ntfy.topic.placeholder"), true, ntfy);
    m_generate = new QPushButton(notifyText("prefs.notify.ntfy.generate"), ntfy);
    auto* topicRow = new QWidget(ntfy);
    auto* topicLayout = new QHBoxLayout(topicRow);
    topicLayout->setContentsMargins(0, 0, 0, 0);
    topicLayout->setSpacing(8);
    topicLayout->addWidget(m_topic, 1);
    topicLayout->addWidget(m_generate);
    ntfyStack->addWidget(group(topicTitle, {topicRow}, ntfy));
    // Replaces whatever topic is stored. The new one goes to the settings and not to the field,
    // which picks it up through webhookSettingsChanged like any other change from outside.
    connect(m_generate, &QPushButton::clicked, this, [this] {
        WebhookSettings copy = m_settings.webhookSettings();
        copy.ntfyTopic = generateNtfyTopic();
        m_settings.setWebhookSettings(copy);
    });
    // The error and the hint share one place as tall as the taller of them, so a keystroke
    // that turns one into the other moves nothing below.
    auto* topicNote = new QWidget(ntfy);
    m_topicNotes = new QStackedLayout(topicNote);
    m_topicError = new SettingsSymbolLabel("exclamationmark.circle"_sym, notifyText("prefs.notify.ntfy.topic.invalid"),
                                           KitText::font(KitStyle::captionPointSize + 1), Role::red, topicNote);
    m_topicHint = new SettingsRoleLabel(notifyText("prefs.notify.ntfy.topic.hint"),
                                        KitText::font(KitStyle::captionPointSize + 1), Role::secondary, topicNote);
    m_topicHint->setWordWrap(true);
    m_topicNotes->addWidget(m_topicHint);
    m_topicNotes->addWidget(m_topicError);
    ntfyStack->addWidget(topicNote);

    auto* serverAndPriority = new QWidget(ntfy);
    auto* pair = new QHBoxLayout(serverAndPriority);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(10);
    const QString serverTitle = notifyText("prefs.notify.ntfy.server");
    auto* server = new SettingsLineEdit(serverAndPriority);
    server->setFont(credentialFont());
    server->setPlaceholderText(NtfyDestination::publicServer().toString());
    server->setAccessibleName(serverTitle);
    new TextBinding(server,
                    webhookTarget(settings, serverTitle, SettingField::of(&WebhookSettings::ntfyServer, "ntfyServer")));
    // The server group has the stretch and takes the spare width, while the priority group keeps
    // the width of its contents. Both align to the top so that their captions sit on one line.
    pair->addWidget(group(serverTitle, {server}, serverAndPriority), 1, Qt::AlignTop);
    const QString priorityTitle = notifyText("prefs.notify.ntfy.priority");
    auto* priority = new QComboBox(serverAndPriority);
    priority->setAccessibleName(priorityTitle);
    // The stored value is the level itself and the label comes from a key that ends in it: level 3
    // is shown with prefs.notify.ntfy.priority.3.
    for (qint64 level = 1; level <= 5; ++level)
        ChoiceBinding::addChoice(priority, QVariant(level), QVariant(level),
                                 L10n::tr(QStringLiteral("prefs.notify.ntfy.priority.%1").arg(level)));
    new ChoiceBinding(
        priority,
        webhookTarget(settings, priorityTitle, SettingField::of(&WebhookSettings::ntfyPriority, "ntfyPriority")));
    priority->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pair->addWidget(group(priorityTitle, {priority}, serverAndPriority), 0, Qt::AlignTop);
    ntfyStack->addWidget(serverAndPriority);
    const QString tokenTitle = notifyText("prefs.notify.ntfy.token");
    auto* token = new WebhookTextField(settings, &WebhookSettings::ntfyAccessToken, tokenTitle,
                                       QStringLiteral("tk_AgQdq7mVBoFD…"), true, ntfy);
    ntfyStack->addWidget(group(tokenTitle, {token}, ntfy));
    // The masked fields are collected in page order: topic, access token, Telegram bot token,
    // Discord address, generic address. The server and the chat ID are plain edits and stay out of
    // the list.
    m_secretFields << m_topic << token;

    // Telegram.
    QWidget* telegram = addChannel(QStringLiteral("Telegram"), notifyText("prefs.notify.telegram.detail"),
                                   "paperplane.fill"_sym, &WebhookSettings::notifyTelegram, "notifyTelegram");
    QVBoxLayout* telegramStack = channelBlockLayout(telegram);
    const QString botTitle = notifyText("premium.hub.webhooks.telegram.token");
    auto* bot = new WebhookTextField(settings, &WebhookSettings::telegramBotToken, botTitle,
                                     QStringLiteral("123456:ABC…"), true, telegram);
    telegramStack->addWidget(group(botTitle, {bot}, telegram));
    const QString chatTitle = notifyText("premium.hub.webhooks.telegram.chat");
    auto* chat = new SettingsLineEdit(telegram);
    chat->setFont(credentialFont());
    chat->setPlaceholderText(QStringLiteral("-1001234567890"));
    chat->setAccessibleName(chatTitle);
    new TextBinding(
        chat, webhookTarget(settings, chatTitle, SettingField::of(&WebhookSettings::telegramChatID, "telegramChatID")));
    telegramStack->addWidget(group(chatTitle, {chat}, telegram));
    m_secretFields << bot;

    // Discord and the generic webhook: their addresses are credentials too.
    QWidget* discord =
        addChannel(QStringLiteral("Discord"), notifyText("prefs.notify.discord.detail"),
                   "bubble.left.and.bubble.right.fill"_sym, &WebhookSettings::notifyDiscord, "notifyDiscord");
    auto* discordURL = new WebhookTextField(settings, &WebhookSettings::discordWebhookURL, QStringLiteral("Discord"),
                                            QStringLiteral("https://discord.com/api/webhooks/…"), true, discord);
    channelBlockLayout(discord)->addWidget(discordURL);
    const QString webhookTitle = notifyText("prefs.notify.webhook.title");
    QWidget* generic = addChannel(webhookTitle, notifyText("prefs.notify.webhook.detail"), "link"_sym,
                                  &WebhookSettings::notifyGeneric, "notifyGeneric");
    auto* genericURL = new WebhookTextField(settings, &WebhookSettings::genericWebhookURL, webhookTitle,
                                            QStringLiteral("https://…"), true, generic);
    channelBlockLayout(generic)->addWidget(genericURL);
    m_secretFields << discordURL << genericURL;
    addCard(channels);

    // Events.
    auto* events =
        new SettingsCard(notifyText(SettingsCardTitle::notifyEvents), notifyText("prefs.notify.events.subtitle"));
    // One pass per table entry builds the symbol, title and switch on a line with the template
    // below. The template is appended last, so m_templates is still empty when the first entry
    // decides about its divider.
    for (const EventRow& row : eventRows) {
        if (!m_templates.isEmpty())
            events->addRow(new SettingsDivider(events));
        auto* eventBox = new QWidget(events);
        auto* stack = new QVBoxLayout(eventBox);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        auto* line = new QHBoxLayout();
        line->setSpacing(8);
        const QString title = WebhookEvents::title(row.event);
        line->addWidget(new SymbolView(row.symbol, 15, QSize(20, 20), std::nullopt, eventBox));
        line->addWidget(new SettingsRoleLabel(title, KitText::font(KitStyle::calloutPointSize + 1, QFont::Medium),
                                              Role::primary, eventBox),
                        1);
        auto* toggle = new ToggleSwitch(eventBox);
        toggle->setAccessibleTexts(title, QString());
        new ToggleBinding(toggle, webhookTarget(settings, title, SettingField::of(row.enabled, row.enabledName)));
        line->addWidget(toggle);
        stack->addLayout(line);
        auto* edit = new WebhookTemplateEdit(settings, row.event, eventBox);
        stack->addWidget(edit);
        events->addRow(eventBox);
        m_templates << edit;
    }
    auto* tokens = new SettingsRoleLabel(notifyText("prefs.notify.events.tokens"),
                                         KitText::font(KitStyle::captionPointSize + 1), Role::secondary, events);
    tokens->setWordWrap(true);
    // Lets the user select the text and copy from it into a template.
    tokens->setTextInteractionFlags(Qt::TextSelectableByMouse);
    events->addRow(tokens);
    addCard(events);

    // The test.
    auto* test = new SettingsCard(notifyText(SettingsCardTitle::notifyTest));
    auto* testRow = new QWidget(test);
    auto* testLayout = new QHBoxLayout(testRow);
    testLayout->setContentsMargins(0, 0, 0, 0);
    testLayout->setSpacing(10);
    m_test = new QPushButton(notifyText("prefs.notify.test.action"), testRow);
    m_test->setIcon(SymbolCatalog::icon("paperplane"_sym, KitStyle::primaryLabel(false)));
    m_test->setDefault(true);
    testLayout->addWidget(m_test);
    m_spinner = new BusySpinner(14, testRow);
    testLayout->addWidget(m_spinner);
    m_testStatus =
        new SettingsRoleLabel(QString(), KitText::font(KitStyle::captionPointSize + 1), Role::secondary, testRow);
    m_testStatus->setWordWrap(true);
    // One line tall even while empty: the first keystroke that makes a channel usable
    // clears it without moving the page.
    m_testStatus->setMinimumHeight(m_testStatus->fontMetrics().height());
    testLayout->addWidget(m_testStatus, 1);
    test->addRow(testRow);
    addCard(test);
    connect(m_test, &QPushButton::clicked, this, &NotificationSettingsPage::sendTestMessage);

    // Connected and called only now, since refreshChannels uses the blocks, the topic notes, the
    // templates and the test row, which all have to exist.
    connect(&settings, &AppSettings::webhookSettingsChanged, this, &NotificationSettingsPage::refreshChannels);
    refreshChannels();
}

// The result has 5 + 18 = 23 characters. With 33 choices for each of the 18, there are about 2 to
// the power of 90 topics, which makes a generated one impractical to guess.
QString NotificationSettingsPage::generateNtfyTopic()
{
    const QLatin1StringView alphabet(topicAlphabet);
    QString topic = QStringLiteral("ipsw-");
    // bounded(33) returns 0 to 32, so the index reaches from the first character, a, to the last,
    // 9, and stays inside the alphabet.
    for (int i = 0; i < 18; ++i)
        topic += alphabet.at(qsizetype(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    return topic;
}

// Moves two indexes inwards over the blanks to find out whether anything was typed. For a topic of
// one space and one tab, start runs to 2 and meets end, so the field counts as empty and shows the
// hint, not the error.
bool NotificationSettingsPage::isTopicInvalid(const QString& server, const QString& topic)
{
    qsizetype start = 0;
    qsizetype end = topic.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(topic[start]))
        ++start;
    while (end > start && blank(topic[end - 1]))
        --end;
    if (start == end)
        return false;
    // The topic is passed on as typed, blanks included; the indexes above decide about emptiness
    // only.
    return !NtfyDestination::from(server, topic).has_value();
}

// No report lines means that no channel was tried, which gets the same text as having no active
// channel. Two lines, a and b, become one text with a bullet between them.
QString NotificationSettingsPage::testOutcome(const QStringList& lines)
{
    if (lines.isEmpty())
        return notifyText("prefs.notify.test.none");
    return lines.join(QStringLiteral("  \u2022  "));
}

// Starts one test send and returns at once; the outcome arrives later through testFinished. While
// a send runs, m_isSendingTest makes further calls return without effect, also those that do not
// come from the disabled button.
void NotificationSettingsPage::sendTestMessage()
{
    if (m_isSendingTest)
        return;
    m_isSendingTest = true;
    // Drops the previous outcome first, so that refreshTest does not show it next to the spinner.
    m_testResult.reset();
    refreshTest();
    // This send's own copy: edits made while it runs are not sent.
    const WebhookSettings copy = m_settings.webhookSettings();
    const QString message = notifyText("premium.hub.webhooks.test_message");
    // The coroutine can resume after the page or the sender has been deleted. The guarded pointers
    // turn null in that case, where a captured this would dangle.
    const QPointer<NotificationSettingsPage> page(this);
    const QPointer<WebhookSender> sender(m_sender);
    Async::spawn([page, sender, copy, message]() -> QCoro::Task<void> {
        // Stays empty when there is no sender, and the outcome is then the text for no channel.
        QStringList lines;
        if (sender)
            lines = co_await sender->send(copy, message, std::nullopt);
        // A page closed meanwhile is not touched.
        if (!page)
            co_return;
        // The flag and the result are set before refreshTest reads them, and the signal comes
        // last, so a listener finds the button, the spinner and the status already up to date.
        page->m_isSendingTest = false;
        page->m_testResult = testOutcome(lines);
        page->refreshTest();
        Q_EMIT page->testFinished();
    });
}

QLabel* NotificationSettingsPage::topicError() const
{
    return m_topicError->label();
}

QLabel* NotificationSettingsPage::topicHint() const
{
    return m_topicHint;
}

// Calls the event() without an argument, which returns the edit's WebhookEvent. The result is null
// for an event that has no entry in eventRows.
WebhookTemplateEdit* NotificationSettingsPage::templateEdit(WebhookEvent event) const
{
    for (WebhookTemplateEdit* edit : m_templates)
        if (edit->event() == event)
            return edit;
    return nullptr;
}

QLabel* NotificationSettingsPage::testStatus() const
{
    return m_testStatus;
}

// Brings everything that depends on the webhook settings up to date. Blocks and templates are only
// hidden when their switch is off; their text stays stored and is back when the switch is turned
// on.
void NotificationSettingsPage::refreshChannels()
{
    const WebhookSettings& webhooks = m_settings.webhookSettings();
    // Listed in the order of the addChannel calls, one flag per block. The loop runs over
    // m_blocks, so a further channel needs its flag here at the same position, or the index leaves
    // the array.
    const bool on[] = {webhooks.notifyNtfy, webhooks.notifyTelegram, webhooks.notifyDiscord, webhooks.notifyGeneric};
    for (int i = 0; i < m_blocks.size(); ++i)
        m_blocks[i]->setVisible(on[i]);
    const bool invalid = isTopicInvalid(webhooks.ntfyServer, webhooks.ntfyTopic);
    // The two labels have different types, so one is cast to QWidget to give the conditional
    // expression a common type.
    m_topicNotes->setCurrentWidget(invalid ? static_cast<QWidget*>(m_topicError) : m_topicHint);
    for (WebhookTemplateEdit* edit : std::as_const(m_templates))
        edit->setVisible(webhooks.*eventRow(edit->event()).enabled);
    // A switch or a credential may have made the first channel usable or the last one unusable,
    // which decides whether the test button is enabled.
    refreshTest();
}

// Derives the button, the spinner and the status text from m_isSendingTest, m_testResult and the
// active channels, and is called after each change to one of them.
void NotificationSettingsPage::refreshTest()
{
    const bool active = m_settings.webhookSettings().hasActiveChannel();
    m_test->setEnabled(!m_isSendingTest && active);
    m_spinner->setVisible(m_isSendingTest);
    // An outcome takes precedence over the note that no channel is active, and stays until the
    // next send resets it. Without an outcome the line is empty as soon as a channel is active.
    if (m_testResult)
        m_testStatus->setText(*m_testResult);
    else if (!active)
        m_testStatus->setText(notifyText("prefs.notify.test.none"));
    else
        m_testStatus->clear();
}
