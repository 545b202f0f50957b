#pragma once

#include "Downloads/FullDiskAccessStatus.h"

#include <QColor>
#include <QWidget>

class AppSettings;
class OnboardingCard;
class OnboardingLabel;

// The last step of the initial setup: five small cards that sum up the access, the
// download folder, the workspace shown at start, the parallel downloads and the theme, and
// a note on what happens next. It has no control of its own and follows the settings.
class SetupReadyPage : public QWidget
{
    Q_OBJECT

public:
    enum class Card { permission, destination, startupWorkspace, parallelDownloads, theme };

    // A card's value and its tooltip.
    struct Summary
    {
        QString value;
        QString tooltip;
        bool operator==(const Summary&) const = default;
    };
    // The permission card: its text and tint (green when granted, else orange).
    static Summary permissionSummary(FullDiskAccessStatus status);
    static QColor permissionTint(FullDiskAccessStatus status);
    // The destination card: Apple's folders while `customPath` is blank, else the last
    // component of `displayPath` (the whole display path when that is empty), with the
    // whole display path as tooltip.
    static Summary destinationSummary(const QString& customPath, const QString& displayPath);

    SetupReadyPage(FullDiskAccessStatus fullDiskAccessStatus, const QString& customDownloadDirectoryPath,
                   AppSettings& settings, QWidget* parent = nullptr);

    // What the card shows now.
    Summary summary(Card card) const;
    OnboardingCard* card(Card card) const;

private:
    void refresh();

    FullDiskAccessStatus m_status;
    QString m_customPath;
    AppSettings& m_settings;
    QList<OnboardingCard*> m_cards;
    QList<OnboardingLabel*> m_values;
};
