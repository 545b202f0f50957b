#pragma once

#include "Shell/Kit/SymbolName.h"
#include "Workspaces/Library/LibraryModel.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

// Where a library card, row or group header draws its parts and where its buttons are:
// pure geometry and texts from one item, shared by the painting, the clicks, the tooltips
// and the tests. Main thread (texts are localised).
namespace LibraryCellLayout {

constexpr int gridSpacing = 12;
constexpr int listSpacing = 8;
constexpr int cardHeight = 206;
constexpr int buttonSide = 26;
constexpr int buttonSpacing = 6;

enum class Ink { primary, secondary, tertiary, orange };
enum class Button { update, companion, reveal, trash, disclosure };

struct Text
{
    QRect rect;
    QString text;
    QFont font;
    Ink ink = Ink::primary;
    int lines = 1; // wraps up to this many lines, the last cut with an ellipsis
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

struct Zone
{
    Button button;
    QRect rect;
    SymbolName symbol;
    QString title;   // the accessible name
    QString toolTip; // empty: none
    bool prominent = false;
    bool destructive = false;
};

struct Cell
{
    QRect surface; // the cell chrome
    int cornerRadius = 14;
    QRect iconTile;
    int iconRadius = 14;
    SymbolName iconSymbol;
    Ink iconTint = Ink::primary; // secondary, orange or (primary standing for) mint
    bool mintIcon = false;
    QString iconToolTip;
    QRect badge; // the update capsule; empty without one
    QList<Text> texts;
    QList<Zone> zones;
    QString accessibleLabel;
};

// What a card or row shows, from its item.
QString displayName(const LocalFirmwareRecord& record);
// The system and version the file's name gives, with the build when it names one
// ("iOS 17.1 (21B80)"): the platform of the record's device, "macOS" for a file named
// "UniversalMac_…" without one, no platform otherwise; none without a readable version.
std::optional<QString> osVersionText(const LocalFirmwareRecord& record);
// The OS version and the device identifier ("iOS 17.1 (21B80) • iPhone15,2"), the OS
// version alone without an identifier; without a readable version, "name • identifier",
// the identifier alone without a name, the file name without an identifier.
QString cardSubtitle(const LocalFirmwareRecord& record);
bool isMacFirmware(const LocalFirmwareRecord& record);
SymbolName fileSymbol(bool isUnsigned);
QString updateText(const LibraryUpdateInfo& update);
QString groupSummary(qsizetype recordCount, qint64 totalBytes);
SymbolName groupSymbol(const std::optional<QString>& identifier);

// The buttons of a file in order (update, companion, reveal, delete) without their places.
QList<Zone> fileButtons(const LibraryItem& item, const QString& deleteLabel, const SymbolName& deleteSymbol,
                        bool onRow);

int rowHeight(int rowPadding);
int headerHeight(int rowPadding);

Cell card(const QRect& rect, const LibraryItem& item, const QString& deleteLabel, const SymbolName& deleteSymbol);
Cell row(const QRect& rect, const LibraryItem& item, const QString& deleteLabel, const SymbolName& deleteSymbol,
         int rowPadding);
Cell header(const QRect& rect, const LibraryItem& item, int rowPadding);

} // namespace LibraryCellLayout
