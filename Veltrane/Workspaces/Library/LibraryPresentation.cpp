/*
 * Maps library values to the labels, symbols, sizes and tints the page shows. The functions keep
 * no state of their own and can be called in any order; the budget pair takes the same two byte
 * counts, so tint and label describe one situation.
 */
#include "Workspaces/Library/LibraryPresentation.h"

#include "Model/LockedByteCountFormatter.h"
#include "Shell/Kit/KitStyle.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"

#include <algorithm>

namespace LibraryPresentation {

QString countLabel(qsizetype shown, qsizetype total)
{
    // With 12 of 12 shown the plain count is used; with 3 of 12 the filtered text gets both
    // numbers.
    if (shown == total)
        return L10n::countText(QStringLiteral("library.count %lld"), qint64(shown));
    return L10n::trPlural(QStringLiteral("library.count.filtered %lld %lld"), qint64(total), qint64(shown),
                          qint64(total));
}

SymbolName familySymbol(const QString& familyName)
{
    // The match is exact and case-sensitive, so a translated or differently spelled name gets the
    // fallback box.
    if (familyName == u"iPhone")
        return "iphone"_sym;
    if (familyName == u"iPad")
        return "ipad"_sym;
    if (familyName == u"iPod")
        return "ipodtouch"_sym;
    if (familyName == u"Apple TV")
        return "appletv"_sym;
    if (familyName == u"Apple Watch")
        return "applewatch"_sym;
    if (familyName == u"Mac")
        return "laptopcomputer"_sym;
    if (familyName == u"HomePod")
        return "homepod"_sym;
    return "shippingbox"_sym;
}

LibraryFilter toggled(const LibraryFilter& current, const LibraryFilter& pressed)
{
    // Pressing the chip for all while it is current still gives all, so a filter is always set.
    return current == pressed ? LibraryFilter::all() : pressed;
}

bool startsAscending(LibrarySortKey key)
{
    return key == LibrarySortKey::name;
}

QString deleteLabel(DeleteMode mode)
{
    return L10n::tr(mode == DeleteMode::trash ? QStringLiteral("context.move_to_trash")
                                              : QStringLiteral("settings.delete.permanent"));
}

SymbolName deleteSymbol(DeleteMode mode)
{
    return mode == DeleteMode::trash ? "trash"_sym : "trash.slash"_sym;
}

int rowPadding(InterfaceDensity density)
{
    switch (density) {
    case InterfaceDensity::comfortable: return 16;
    case InterfaceDensity::balanced: return 12;
    case InterfaceDensity::compact: return 8;
    }
    // Reached only for a value outside the enumerators; it falls back to the comfortable padding.
    return 16;
}

int gridMinimumWidth(InterfaceDensity density)
{
    switch (density) {
    case InterfaceDensity::comfortable: return 300;
    case InterfaceDensity::balanced: return 275;
    case InterfaceDensity::compact: return 250;
    }
    return 300;
}

QColor budgetTint(qint64 budgetBytes, qint64 usedBytes)
{
    // Also keeps the division below from a zero budget.
    if (budgetBytes <= 0)
        return KitStyle::blue();
    const double ratio = double(usedBytes) / double(budgetBytes);
    // The highest limit is tested first. For a budget of 100, 84 used is blue, 85 orange and 100
    // red.
    if (ratio >= 1.0)
        return KitStyle::red();
    if (ratio >= 0.85)
        return KitStyle::orange();
    return KitStyle::blue();
}

std::optional<BudgetLabel> budgetLabel(qint64 budgetBytes, qint64 usedBytes)
{
    if (budgetBytes <= 0)
        return std::nullopt;
    LockedByteCountFormatter& bytes = FirmwareStorage::byteCountFormatter();
    // With a budget of 100, 130 used gives 30 over, and 70 used gives -30, shown as 30 left. At
    // exactly 100 the label still reads as within, with nothing left, although budgetTint is
    // already red.
    const qint64 over = usedBytes - budgetBytes;
    if (over > 0)
        return BudgetLabel{
            L10n::tr(QStringLiteral("library.budget.over %@ %@"), bytes.string(budgetBytes), bytes.string(over)),
            "exclamationmark.triangle.fill"_sym, true};
    return BudgetLabel{
        L10n::tr(QStringLiteral("library.budget.within %@ %@"), bytes.string(budgetBytes), bytes.string(-over)),
        "internaldrive"_sym, false};
}

QString shortenedHome(const QString& path, const QString& home)
{
    QString base = home;
    // Drops trailing slashes, so "/home/user/" works like "/home/user"; the size test keeps a lone
    // "/" for the check below.
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty() || base == u"/" || !path.startsWith(base))
        return path;
    // A bare prefix is not enough: "/home/user2" must not become "~2". The size test comes first
    // because a path equal to the home has no character at that position; it becomes "~".
    if (path.size() != base.size() && path.at(base.size()) != QLatin1Char('/'))
        return path;
    return QStringLiteral("~") + path.mid(base.size());
}

QString auditRunningText(const std::optional<QString>& currentFileName, int completed, int total)
{
    // The file being read is one past those completed: 3 of 10 done shows 4. The minimum holds it
    // at 10 when all are done, and an empty audit shows 0.
    const int shown = std::max(0, std::min(completed + 1, total));
    return L10n::tr(QStringLiteral("library.audit.running %@ %lld %lld"),
                    currentFileName.value_or(QStringLiteral("\u2014")), qint64(shown), qint64(total));
}

} // namespace LibraryPresentation
