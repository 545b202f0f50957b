#pragma once

#include "Settings/InterfaceDensity.h"
#include "Workspaces/DownloadTaskCard.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

// Where everything of one download card goes, worked out from its inputs, the two settings
// that change its shape and its width alone, so that painting, hit testing, the height the
// list asks for and the text probe of the tests all read one answer.
namespace DownloadTaskCardMetrics {

// The card's padding on all four edges: comfortable 16, balanced 12, compact 8.
int padding(InterfaceDensity density);
constexpr int spacing = 13;  // between the header, the metadata row and the state detail
constexpr int gapBelow = 10; // between two cards of a list
constexpr double cornerRadius = 14;

} // namespace DownloadTaskCardMetrics

struct DownloadCardLayoutOptions
{
    InterfaceDensity density = InterfaceDensity::balanced;
    bool showDetails = true;
};

// A colour by role; the painter turns it into a colour of the window's look.
enum class CardTone { primary, secondary, tertiary, accent, state, green, red, onAccent };

struct CardText
{
    QString text;
    QRect rect;
    QFont font;
    CardTone tone = CardTone::primary;
    int flags = 0; // Qt alignment and wrap flags for drawText
    QSize needed;  // the room the whole text needs at the width it is laid out in
};

struct CardSymbol
{
    QString name;
    QRect rect;
    CardTone tone = CardTone::secondary;
    double opacity = 1;
};

struct DownloadCardLayout
{
    int height = 0; // the card's own height, without the gap below it
    std::optional<QRect> selection;
    QRect tile;
    QRect badge;
    std::optional<QRect> primary; // the button; none while verifying
    std::optional<QRect> spinner; // the header's activity indicator while verifying
    std::optional<QRect> detailSpinner;
    QRect more;
    std::optional<QRect> bar;
    double barFraction = 0; // clamped
    bool barUsesAccent = true;
    QList<CardText> texts;
    QList<CardSymbol> symbols;
    QList<QRect> dots;
};

// Lays the card out at `width`, its top left corner at (0, 0). The badge's title is part of
// the texts (tone: state).
DownloadCardLayout layoutDownloadCard(const DownloadTaskCard& card, const DownloadCardLayoutOptions& options,
                                      int width);
