/*
 * Paints a one-high line across its width, with the colour looked up at each paint and slightly
 * stronger in a dark scheme.
 */
#include "SettingsWindow/SettingsRowDivider.h"

#include "Shell/Kit/KitEnvironment.h"

#include <QPainter>

SettingsRowDivider::SettingsRowDivider(QWidget* parent) : QWidget(parent)
{
    // Lets the divider be found by name in the widget tree.
    setObjectName(QStringLiteral("settingsRowDivider"));
    setFixedHeight(1);
}

void SettingsRowDivider::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    QColor line = environment.primary();
    line.setAlphaF(environment.isDark() ? 0.14 : 0.1);
    QPainter(this).fillRect(rect(), line);
}
