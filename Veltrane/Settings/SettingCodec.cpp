/*
 * Builds the pairs of functions that turn a stored user default into a typed value and back into
 * what is stored. Scalars go straight to the matching typed getter and are wrapped in a QVariant
 * on the way out. Lists and sets share one strict array reader, so an element of the wrong type
 * gives none instead of a partly filled value. Sets are sorted before they are written, because a
 * QSet has no fixed iteration order.
 */
#include "Settings/SettingCodec.h"

namespace {

// The element's type is compared, not converted, because QVariant would turn a number into a text
// and hide that the array has another shape. Element and type must therefore name the same type.
// An empty stored array gives an empty list, not none.
template<class Element>
std::optional<QList<Element>> typedList(const UserDefaults& defaults, const QString& key, QMetaType::Type type)
{
    const std::optional<QVariantList> stored = defaults.arrayValue(key);
    if (!stored)
        return std::nullopt;
    QList<Element> elements;
    elements.reserve(stored->size());
    for (const QVariant& element : *stored) {
        if (element.typeId() != type)
            return std::nullopt;
        elements.append(element.value<Element>());
    }
    return elements;
}

} // namespace

namespace SettingCodecs {

SettingCodec<bool> boolean()
{
    return {[](const UserDefaults& defaults, const QString& key) { return defaults.boolValue(key); },
            [](const bool& value) -> std::optional<QVariant> { return QVariant(value); }};
}

SettingCodec<qint64> integer()
{
    return {[](const UserDefaults& defaults, const QString& key) { return defaults.integerValue(key); },
            [](const qint64& value) -> std::optional<QVariant> { return QVariant(value); }};
}

SettingCodec<double> real()
{
    return {[](const UserDefaults& defaults, const QString& key) { return defaults.doubleValue(key); },
            [](const double& value) -> std::optional<QVariant> { return QVariant(value); }};
}

SettingCodec<QString> text()
{
    return {[](const UserDefaults& defaults, const QString& key) { return defaults.stringValue(key); },
            [](const QString& value) -> std::optional<QVariant> { return QVariant(value); }};
}

SettingCodec<QStringList> textList()
{
    return {[](const UserDefaults& defaults, const QString& key) -> std::optional<QStringList> {
                return typedList<QString>(defaults, key, QMetaType::QString);
            },
            [](const QStringList& value) -> std::optional<QVariant> { return QVariant(value); }};
}

SettingCodec<QSet<QString>> textSet()
{
    return {[](const UserDefaults& defaults, const QString& key) -> std::optional<QSet<QString>> {
                // Duplicate texts in the stored array collapse into one.
                const std::optional<QList<QString>> list = typedList<QString>(defaults, key, QMetaType::QString);
                return list ? std::optional(QSet<QString>(list->begin(), list->end())) : std::nullopt;
            },
            [](const QSet<QString>& value) -> std::optional<QVariant> {
                QStringList sorted(value.begin(), value.end());
                std::sort(sorted.begin(), sorted.end());
                return QVariant(sorted);
            }};
}

SettingCodec<QSet<int>> integerSet()
{
    return {[](const UserDefaults& defaults, const QString& key) -> std::optional<QSet<int>> {
                // Read as 64-bit integers and narrowed below, so a number too large for int is
                // dropped alone: [1, 3000000000] reads as {1}.
                const std::optional<QList<qint64>> list = typedList<qint64>(defaults, key, QMetaType::LongLong);
                if (!list)
                    return std::nullopt;
                QSet<int> set;
                for (qint64 element : *list)
                    // Out of the int range is out of every range a set of these holds.
                    if (element >= std::numeric_limits<int>::min() && element <= std::numeric_limits<int>::max())
                        set.insert(int(element));
                return set;
            },
            [](const QSet<int>& value) -> std::optional<QVariant> {
                QList<int> sorted(value.begin(), value.end());
                std::sort(sorted.begin(), sorted.end());
                QVariantList stored;
                // Widened to qint64 because the read function above accepts LongLong elements and
                // no other integer type.
                for (int element : sorted)
                    stored.append(qint64(element));
                return QVariant(stored);
            }};
}

} // namespace SettingCodecs
