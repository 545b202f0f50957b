#pragma once

#include "Library/LibraryFilter.h"
#include "Library/LibrarySortKey.h"
#include "Settings/DeleteMode.h"
#include "Settings/InterfaceDensity.h"
#include "Shell/Kit/SymbolName.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The library page's derived texts, colours and choices. Pure; main thread (texts are
// localised).
namespace LibraryPresentation {

// "library.count %lld" with `shown` when it equals `total`, otherwise
// "library.count.filtered %lld %lld" with both.
QString countLabel(qsizetype shown, qsizetype total);

// The symbol of a family chip by the family's name; "shippingbox" for any other name.
SymbolName familySymbol(const QString& familyName);

// The filter after its chip is pressed: the same filter again turns back to all.
LibraryFilter toggled(const LibraryFilter& current, const LibraryFilter& pressed);

// The direction a newly chosen key starts with: names A to Z, dates and sizes newest and
// largest first.
bool startsAscending(LibrarySortKey key);

// The delete action's title and symbol for the delete mode.
QString deleteLabel(DeleteMode mode);
SymbolName deleteSymbol(DeleteMode mode);

int rowPadding(InterfaceDensity density);
int gridMinimumWidth(InterfaceDensity density);

// The storage tile's tint: blue without a budget (0 or less) or below 85 % of it, orange
// from 85 %, red from 100 %.
QColor budgetTint(qint64 budgetBytes, qint64 usedBytes);

struct BudgetLabel
{
    QString text;
    SymbolName symbol;
    bool isOver = false; // orange; otherwise the secondary colour
};
// None without a budget. Over it: "library.budget.over" with the budget and the excess;
// otherwise "library.budget.within" with the budget and what is left (zero when full).
std::optional<BudgetLabel> budgetLabel(qint64 budgetBytes, qint64 usedBytes);

// `path` with a leading `home` replaced by "~" when the home is followed by "/" or the end
// of the path. A home of "/" or an empty one shortens nothing.
QString shortenedHome(const QString& path, const QString& home);

// The running audit's line: the current file (an em dash without one), then the number
// of the file being read, min(completed + 1, total), and the total.
QString auditRunningText(const std::optional<QString>& currentFileName, int completed, int total);

} // namespace LibraryPresentation
