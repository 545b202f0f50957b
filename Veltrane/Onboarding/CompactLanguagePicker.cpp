/*
 * Lays out a label, a language combo box and a relaunch link in one row. The combo box is tied to
 * the settings by LanguageOptions, and a change of the preferred language comes back through the
 * settings' signal to refresh(), which decides whether the link shows. The settings and the
 * relauncher are held by reference, so both must outlive the widget.
 */
#include "Onboarding/CompactLanguagePicker.h"

#include "Onboarding/LanguageOptions.h"
#include "Onboarding/OnboardingKit.h"
#include "Platform/Relaunching.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Support/L10n/L10n.h"

#include <QComboBox>
#include <QHBoxLayout>

CompactLanguagePicker::CompactLanguagePicker(AppSettings& settings, Relaunching& relauncher,
                                             const QString& launchLanguage, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_relauncher(relauncher), m_launchLanguage(launchLanguage)
{
    const QString title = L10n::tr(QStringLiteral("settings.language.title"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    // Glyph and text share one widget, so setLabelHidden() hides both at once.
    m_label = new QWidget(this);
    auto* label = new QHBoxLayout(m_label);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(5);
    label->addWidget(new OnboardingGlyph("globe"_sym, 13, QSize(15, 15), nullptr, m_label));
    label->addWidget(new OnboardingLabel(title, KitStyle::calloutPointSize, QFont::Normal, false,
                                         OnboardingLabel::Tone::secondary, m_label));
    row->addWidget(m_label);

    m_comboBox = new QComboBox(this);
    m_comboBox->setAccessibleName(title);
    m_comboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_comboBox->setFocusPolicy(Qt::StrongFocus);
    LanguageOptions::bindLanguageOptionRows(m_comboBox, settings, title);
    row->addWidget(m_comboBox);

    m_relaunch = new ThemedLinkButton(L10n::tr(QStringLiteral("settings.language.relaunch")), this);
    m_relaunch->setToolTip(L10n::tr(QStringLiteral("settings.language.relaunch_note")));
    m_relaunch->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_relaunch);
    row->addStretch(1);

    connect(m_relaunch, &QAbstractButton::clicked, this, [this] { m_relauncher.relaunch(); });
    connect(&settings, &AppSettings::preferredLanguageChanged, this, &CompactLanguagePicker::refresh);
    // The signal reports later changes only, so the link's first state is set here.
    refresh();
}

void CompactLanguagePicker::setLabelHidden(bool hidden)
{
    m_label->setHidden(hidden);
}

bool CompactLanguagePicker::isRelaunchShown() const
{
    // isHidden() reads the link's own state; isVisible() would also be false while the picker
    // itself is not on screen.
    return !m_relaunch->isHidden();
}

void CompactLanguagePicker::refresh()
{
    // The launch language stays fixed for the widget's life, so the comparison is repeated in full
    // on each change of the preference.
    m_relaunch->setVisible(LanguageOptions::relaunchNeeded(m_settings.preferredLanguage(), m_launchLanguage));
}
