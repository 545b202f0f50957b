#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// The size and place rules of the settings window, apart from any window so that they can
// be checked on their own. Every rectangle is a client area (Qt's geometry: no title bar
// is counted, so the stored and enforced sizes are the content sizes themselves).
namespace SettingsWindowFrame {

// The margin kept between the settings window and the main window on each side.
inline constexpr int inset = 24;
inline constexpr QSize minimumSize{860, 600};
inline constexpr QSize defaultSize{1000, 700};
// The user defaults key of the last content size: [width, height].
inline const QString storedSizeKey = QStringLiteral("settingsWindowContentSize");

struct Fit
{
    QRect frame;
    // Also the window's maximum size, so a user resize stops there.
    QSize maximumSize;

    friend bool operator==(const Fit&, const Fit&) = default;
};

// Keeps the window centred on the main window (else on the screen's available area, else
// where it is) and smaller than it by `inset` on each side, never below `minimum`: a main
// window smaller than that gets a settings window of the minimum size, still centred on
// it, reaching beyond it. The origin is rounded to whole points, halves away from zero.
Fit fit(const std::optional<QRect>& anchor, const std::optional<QRect>& screen, const QRect& current,
        QSize minimum = minimumSize);

// Where a zoom puts the window: the main window inset by `inset` on every side (without
// one, the screen's area inset the same way); fit() then keeps it there.
QRect zoomFrame(const QRect& bounds);

// The stored size: exactly two finite numbers, each raised to the minimum; anything else
// (no value, another length, a text, NaN or infinity) is no stored size.
std::optional<QSize> storedSize(const std::optional<QVariant>& stored);
QVariantList storable(QSize size);

} // namespace SettingsWindowFrame
