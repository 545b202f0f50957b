/*
 * Builds a new collator on each call from the default QLocale, replacing the C locale with US
 * English before configuring it.
 */
#include "Model/LocalizedStandardOrder.h"

#include <QLocale>

namespace LocalizedStandardOrder {

QCollator collator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

} // namespace LocalizedStandardOrder
