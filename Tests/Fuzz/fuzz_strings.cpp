// Localised texts: the `.strings` table parser and the format filler. Neither may fail: a
// table of any text parses (bad entries reported, not thrown); any format fills with
// arguments of every kind.

#include "FuzzInput.h"

#include "Support/L10n/StringFormat.h"
#include "Support/L10n/StringsTable.h"

#include <QVariant>

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    const L10n::StringsTable table = L10n::StringsTable::parse(text);
    for (auto it = table.entries().cbegin(); it != table.entries().cend(); ++it)
        FuzzInput::require(table.value(it.key()) == it.value(), "a key reads another value");

    const QVariantList arguments{QStringLiteral("text"),
                                 qint64(-42),
                                 std::numeric_limits<qint64>::min(),
                                 3.5,
                                 std::numeric_limits<double>::quiet_NaN(),
                                 -std::numeric_limits<double>::infinity(),
                                 1e308,
                                 QVariant(),
                                 true,
                                 QChar(u'x')};
    (void)L10n::StringFormat::fill(text, arguments);
    (void)L10n::StringFormat::fill(text, {});
    return 0;
}
