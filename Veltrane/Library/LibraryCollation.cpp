/*
 * Supplies one cached collator per thread and turns lists of texts into sort keys with it. Long
 * lists are cut into chunks keyed in parallel, and each chunk fetches the collator of the thread
 * it runs on.
 */
#include "Library/LibraryCollation.h"

#include "Model/LocalizedStandardOrder.h"

#include <QLocale>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>


namespace {

// Below this many texts the hand-over to the pool costs more than it saves.
constexpr qsizetype parallelThreshold = 1024;
constexpr qsizetype chunkSize = 512;

} // namespace

namespace LibraryCollation {

const QCollator& collator()
{
    struct Cache
    {
        QLocale locale;
        std::optional<QCollator> collator;
    };
    thread_local Cache cache;
    const QLocale current;
    // The first call on a thread finds no collator; later ones rebuild only after a locale change.
    if (!cache.collator || cache.locale != current) {
        cache.collator = LocalizedStandardOrder::collator();
        cache.locale = current;
    }
    return *cache.collator;
}

std::vector<std::optional<QCollatorSortKey>> sortKeys(const QStringList& texts)
{
    // The slots are optional because a sort key has no default constructor. The vector gets its
    // full size up front, so chunks write to separate slots without a lock.
    std::vector<std::optional<QCollatorSortKey>> keys(size_t(texts.size()));
    const auto keyChunk = [&texts, &keys](qsizetype first) {
        const QCollator& chunkCollator = collator();
        const qsizetype last = qMin(first + chunkSize, texts.size());
        for (qsizetype i = first; i < last; ++i)
            keys[size_t(i)].emplace(chunkCollator.sortKey(texts.at(i)));
    };
    if (texts.size() < parallelThreshold || QThreadPool::globalInstance()->maxThreadCount() < 2) {
        for (qsizetype first = 0; first < texts.size(); first += chunkSize)
            keyChunk(first);
        return keys;
    }
    // Rounds up so that a partial last chunk is kept: 1500 texts give (1500 + 511) / 512 = 3
    // chunks, starting at 0, 512 and 1024, the last ending at 1500.
    std::vector<qsizetype> starts(size_t((texts.size() + chunkSize - 1) / chunkSize));
    for (size_t i = 0; i < starts.size(); ++i)
        starts[i] = qsizetype(i) * chunkSize;
    // Blocks until every chunk is done, which keeps the captured references valid.
    QtConcurrent::blockingMap(starts, keyChunk);
    return keys;
}

} // namespace LibraryCollation
