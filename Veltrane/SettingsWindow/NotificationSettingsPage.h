#pragma once

#include "Settings/WebhookSettings.h"
#include "SettingsWindow/SettingsPage.h"

#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QString>

#include <optional>

class AppSettings;
class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class SettingsRoleLabel;
class SettingsStatusBanner;
class SettingsSymbolLabel;
class SettingsToggleRow;
class WebhookSender;

// A field of the webhook settings as the notification page binds it: each edit copies the
// settings' webhook value, changes this one member and assigns the whole value back; the
// text is kept exactly as typed. A change from elsewhere is shown without writing it.
// Credentials are masked until the user asks to see them (the show button beside the
// field, off at first); a masked field stays masked while it has focus.
class WebhookTextField : public QWidget
{
    Q_OBJECT

public:
    WebhookTextField(AppSettings& settings, QString WebhookSettings::* member, const QString& title,
                     const QString& placeholder, bool masked, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    // The show toggle of a masked field; none for a plain one.
    QToolButton* showButton() const { return m_show; }

private:
    void refresh();

    AppSettings& m_settings;
    QString WebhookSettings::* m_member;
    QLineEdit* m_edit;
    QToolButton* m_show = nullptr;
};

// An event's message template: one to three lines tall as its text grows, the event's
// default message as placeholder, bound like a WebhookTextField.
class WebhookTemplateEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    WebhookTemplateEdit(AppSettings& settings, WebhookEvent event, QWidget* parent = nullptr);

    WebhookEvent event() const { return m_event; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void fitHeight();

    AppSettings& m_settings;
    WebhookEvent m_event;
};

// The notifications page: the local notifications, the outgoing channels (ntfy, Telegram,
// Discord, a generic webhook) with their credentials, the events they announce with their
// message templates, and a test send through every configured channel.
//
// The test send works on a copy of the webhook settings taken when it starts, so edits
// made meanwhile are not sent; its outcome is shown only if the page still exists.
class NotificationSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    // The 33 characters a generated topic draws from: the lower-case letters without "l",
    // and the digits 2 to 9.
    static constexpr const char* topicAlphabet = "abcdefghijkmnopqrstuvwxyz23456789";

    NotificationSettingsPage(AppSettings& settings, WebhookSender* sender, QWidget* parent = nullptr);

    // "ipsw-" and 18 characters drawn uniformly from the alphabet by the system's source.
    static QString generateNtfyTopic();
    // Whether the topic field shows its error: the topic, without leading and trailing
    // spaces and tabs, is not empty and forms no destination with the server.
    static bool isTopicInvalid(const QString& server, const QString& topic);
    // The test's outcome text for its report lines.
    static QString testOutcome(const QStringList& lines);

    void sendTestMessage();

    bool isSendingTest() const { return m_isSendingTest; }
    const std::optional<QString>& testResult() const { return m_testResult; }

    SettingsToggleRow* channelToggle(int channel) const { return m_channels.value(channel); }
    // The block under a channel's switch (shown while it is on).
    QWidget* channelBlock(int channel) const { return m_blocks.value(channel); }
    WebhookTextField* topicField() const { return m_topic; }
    QPushButton* generateButton() const { return m_generate; }
    QLabel* topicError() const;
    QLabel* topicHint() const;
    QList<WebhookTextField*> secretFields() const { return m_secretFields; }
    SettingsStatusBanner* keychainBanner() const { return m_banner; }
    WebhookTemplateEdit* templateEdit(WebhookEvent event) const;
    QPushButton* testButton() const { return m_test; }
    QLabel* testStatus() const;
    QWidget* testSpinner() const { return m_spinner; }

Q_SIGNALS:
    void testFinished();

private:
    void refreshChannels();
    void refreshTest();

    AppSettings& m_settings;
    WebhookSender* m_sender;
    bool m_isSendingTest = false;
    std::optional<QString> m_testResult;
    QList<SettingsToggleRow*> m_channels;
    QList<QWidget*> m_blocks;
    WebhookTextField* m_topic;
    QPushButton* m_generate;
    SettingsSymbolLabel* m_topicError;
    SettingsRoleLabel* m_topicHint;
    QStackedLayout* m_topicNotes;
    QList<WebhookTextField*> m_secretFields;
    SettingsStatusBanner* m_banner;
    QList<WebhookTemplateEdit*> m_templates;
    QPushButton* m_test;
    QWidget* m_spinner;
    SettingsRoleLabel* m_testStatus;
};
