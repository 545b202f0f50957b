#pragma once

#include "Settings/AppLanguage.h"

#include <QString>
#include <QStringList>

#include <optional>

class AppSettings;
class QComboBox;

// What both language pickers share: the option rows, and whether the stored choice needs a
// restart to take effect.
namespace LanguageOptions {

// "en" for English, "it" for Italian, none for the system's choice.
std::optional<QString> code(AppLanguage language);

// The language a process was started in: the first of its preferred localisations, "en"
// when there is none.
QString launchLanguage(const QStringList& preferredLocalizations);
// This process's: the localiser's language when first asked, kept for the process's life.
QString runningLanguage();

// True when a language other than the system's is chosen and the launch language does not
// begin with its code ("en-GB" counts as English).
bool relaunchNeeded(AppLanguage chosen, const QString& launchLanguage);

// The option rows, in order: the system's choice (localised), "English", "Italiano" (each
// named in itself), bound to `settings`' preferred language. Choosing the option already
// chosen writes nothing.
void bindLanguageOptionRows(QComboBox* comboBox, AppSettings& settings, const QString& title);

} // namespace LanguageOptions
