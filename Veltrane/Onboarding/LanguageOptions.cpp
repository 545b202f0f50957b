/*
 * Maps the language choice to a code and compares it with the language the process started in,
 * which tells whether a relaunch is due; it also fills a combo box with the choices and binds it
 * to the setting.
 */
#include "Onboarding/LanguageOptions.h"

#include "Settings/AppSettings.h"
#include "Shell/Kit/SettingBinding.h"
#include "Support/L10n/L10n.h"

#include <QComboBox>

namespace LanguageOptions {

std::optional<QString> code(AppLanguage language)
{
    switch (language) {
    case AppLanguage::english: return QStringLiteral("en");
    case AppLanguage::italian: return QStringLiteral("it");
    case AppLanguage::system: break;
    }
    return std::nullopt;
}

QString launchLanguage(const QStringList& preferredLocalizations)
{
    // Only the first entry counts: an empty one gives "en" even if others follow.
    if (preferredLocalizations.isEmpty() || preferredLocalizations.first().isEmpty())
        return QStringLiteral("en");
    return preferredLocalizations.first();
}

QString runningLanguage()
{
    // Filled by the first call, so a later change of the localiser's language does not alter the
    // answer.
    static const QString language = launchLanguage({L10n::currentLanguage()});
    return language;
}

bool relaunchNeeded(AppLanguage chosen, const QString& launchLanguage)
{
    const std::optional<QString> chosenCode = code(chosen);
    // With Italian chosen, "it-IT" gives false and "en-GB" true; the system's choice has no code
    // and gives false.
    return chosenCode && !launchLanguage.startsWith(*chosenCode);
}

void bindLanguageOptionRows(QComboBox* comboBox, AppSettings& settings, const QString& title)
{
    ChoiceBinding::addChoice(comboBox, AppLanguage::system, L10n::tr(QStringLiteral("settings.language.system")));
    ChoiceBinding::addChoice(comboBox, AppLanguage::english, QStringLiteral("English"));
    ChoiceBinding::addChoice(comboBox, AppLanguage::italian, QStringLiteral("Italiano"));
    // The binding writes only when the shown option changes, so the option already chosen
    // writes nothing.
    new ChoiceBinding(comboBox, {&settings, "preferredLanguage", title});
}

} // namespace LanguageOptions
