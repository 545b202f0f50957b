/*
 * Shows a language picker bound to the settings and, under it, a row with a note and a button that
 * relaunches the app. Choosing a language does not relaunch anything by itself: the change signal
 * runs refresh, which decides whether the row is shown, and the relaunch waits for a click.
 */
#include "SettingsWindow/LanguagePicker.h"

#include "Onboarding/LanguageOptions.h"
#include "Onboarding/OnboardingKit.h"
#include "Platform/Relaunching.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/KitStyle.h"
#include "Support/L10n/L10n.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

LanguagePicker::LanguagePicker(AppSettings& settings, Relaunching& relauncher, const QString& launchLanguage,
                               QWidget* parent)
    : QWidget(parent), m_settings(settings), m_relauncher(relauncher), m_launchLanguage(launchLanguage)
{
    const QString title = L10n::tr(QStringLiteral("settings.language.title"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* row = new QHBoxLayout();
    row->addWidget(new OnboardingGlyph("globe"_sym, 14, QSize(18, 18), nullptr, this));
    row->addSpacing(4);
    row->addWidget(new OnboardingLabel(title, 13, QFont::Normal, false, OnboardingLabel::Tone::primary, this));
    row->addStretch(1);
    m_comboBox = new QComboBox(this);
    m_comboBox->setAccessibleName(title);
    m_comboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_comboBox->setFocusPolicy(Qt::StrongFocus);
    LanguageOptions::bindLanguageOptionRows(m_comboBox, settings, title);
    row->addWidget(m_comboBox);
    column->addLayout(row);

    // The symbol, note and button sit in a widget of their own so that refresh can show or hide
    // them in one call.
    m_relaunchRow = new QWidget(this);
    auto* relaunchRow = new QHBoxLayout(m_relaunchRow);
    relaunchRow->setContentsMargins(0, 0, 0, 0);
    relaunchRow->setSpacing(9);
    relaunchRow->addWidget(new OnboardingGlyph("arrow.clockwise.circle.fill"_sym, 15, QSize(18, 18),
                                               Onboarding::fixedColor(KitStyle::orange()), m_relaunchRow),
                           0, Qt::AlignVCenter);
    relaunchRow->addWidget(new OnboardingLabel(L10n::tr(QStringLiteral("settings.language.relaunch_note")),
                                               KitStyle::captionPointSize + 1, QFont::Normal, true,
                                               OnboardingLabel::Tone::secondary, m_relaunchRow),
                           1);
    relaunchRow->addSpacing(8);
    m_relaunch = new QPushButton(L10n::tr(QStringLiteral("settings.language.relaunch")), m_relaunchRow);
    // As the default button it answers Enter when it is in a dialog. With autoDefault off, gaining
    // focus is not what makes it the default.
    m_relaunch->setDefault(true);
    m_relaunch->setAutoDefault(false);
    relaunchRow->addWidget(m_relaunch, 0, Qt::AlignVCenter);
    column->addWidget(m_relaunchRow);

    connect(m_relaunch, &QPushButton::clicked, this, [this] { m_relauncher.relaunch(); });
    connect(&settings, &AppSettings::preferredLanguageChanged, this, &LanguagePicker::refresh);
    // Covers a preference that already differs from the launch language when the picker is
    // created; the signal covers later changes.
    refresh();
}

bool LanguagePicker::isRelaunchRowShown() const
{
    // isHidden() reflects the row's own state, so the answer holds while the window is off screen,
    // where isVisible() would be false.
    return !m_relaunchRow->isHidden();
}

void LanguagePicker::refresh()
{
    // The comparison is with the language at launch and not with the previous choice, so several
    // changes in a row are all judged against the same language.
    m_relaunchRow->setVisible(LanguageOptions::relaunchNeeded(m_settings.preferredLanguage(), m_launchLanguage));
}
