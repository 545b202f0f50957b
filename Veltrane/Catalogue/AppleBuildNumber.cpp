#include "Catalogue/AppleBuildNumber.h"

#include <QChar>
#include <QList>
#include <QTextBoundaryFinder>

#include <limits>

namespace {

// The text's grapheme clusters (user-perceived characters), in order.
QList<QStringView> graphemes(QStringView text)
{
    QList<QStringView> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start)
            clusters.append(text.mid(start, end - start));
        start = end;
    }
    return clusters;
}

char32_t firstScalar(QStringView cluster)
{
    const QChar first = cluster.front();
    if (first.isHighSurrogate() && cluster.size() > 1 && cluster[1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, cluster[1]);
    return first.unicode();
}

bool isSingleScalar(QStringView cluster)
{
    return cluster.size() == 1 || (cluster.size() == 2 && cluster[0].isHighSurrogate() && cluster[1].isLowSurrogate());
}

// A cluster has the numeric property when its first scalar is a number of any kind
// (decimal digit, letter number, other number).
bool isNumeric(QStringView cluster)
{
    return QChar::isNumber(firstScalar(cluster));
}

// The Unicode Uppercase property: the uppercase letters plus the Other_Uppercase scalars
// (Roman numerals, circled and squared Latin capitals).
bool isUppercaseScalar(char32_t c)
{
    if (QChar::category(c) == QChar::Letter_Uppercase)
        return true;
    return (c >= 0x2160 && c <= 0x216F) || (c >= 0x24B6 && c <= 0x24CF) || (c >= 0x1F130 && c <= 0x1F149)
        || (c >= 0x1F150 && c <= 0x1F169) || (c >= 0x1F170 && c <= 0x1F189);
}

bool isUppercase(QStringView cluster)
{
    if (isSingleScalar(cluster))
        return isUppercaseScalar(firstScalar(cluster));
    // A letter with combining marks: uppercase when upper-casing leaves it alone and
    // lower-casing does not (it has case at all).
    const QString text = cluster.toString();
    return text.toUpper() == text && text.toLower() != text;
}

// The value of a run of numeric clusters starting at `index` (advanced past the run), or
// nothing when the run is empty, holds anything but ASCII digits or overflows.
std::optional<qint64> digitRun(const QList<QStringView>& clusters, qsizetype& index)
{
    const qsizetype start = index;
    while (index < clusters.size() && isNumeric(clusters[index]))
        ++index;
    if (index == start)
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = start; i < index; ++i) {
        const QStringView cluster = clusters[i];
        if (cluster.size() != 1 || cluster[0] < u'0' || cluster[0] > u'9')
            return std::nullopt;
        const int digit = cluster[0].unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

QList<uint> nfcScalars(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toUcs4();
}

// Negative, zero or positive as `left` sorts before, with or after `right`.
int compareScalars(const QList<uint>& left, const QList<uint>& right)
{
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

} // namespace

std::optional<AppleBuildNumber> AppleBuildNumber::parse(QStringView text)
{
    if (text.size() > maximumLength || text.contains(u'-'))
        return std::nullopt;
    const QList<QStringView> clusters = graphemes(text);
    qsizetype index = 0;

    const std::optional<qint64> major = digitRun(clusters, index);
    if (!major)
        return std::nullopt;

    if (index >= clusters.size() || !isUppercase(clusters[index]))
        return std::nullopt;
    const QStringView train = clusters[index++];

    const std::optional<qint64> number = digitRun(clusters, index);
    if (!number)
        return std::nullopt;

    AppleBuildNumber build;
    build.major = *major;
    build.train = train.toString();
    build.number = *number;
    for (qsizetype i = index; i < clusters.size(); ++i)
        build.suffix += clusters[i];
    build.m_trainScalars = nfcScalars(build.train);
    build.m_suffixScalars = nfcScalars(build.suffix);
    return build;
}

bool operator==(const AppleBuildNumber& a, const AppleBuildNumber& b)
{
    return a.major == b.major && a.number == b.number && a.m_trainScalars == b.m_trainScalars
        && a.m_suffixScalars == b.m_suffixScalars;
}

bool operator<(const AppleBuildNumber& a, const AppleBuildNumber& b)
{
    if (a.major != b.major)
        return a.major < b.major;
    if (const int train = compareScalars(a.m_trainScalars, b.m_trainScalars); train != 0)
        return train < 0;
    if (a.number != b.number)
        return a.number < b.number;
    // Reverse order: no suffix (which sorts first) is the greatest.
    return compareScalars(b.m_suffixScalars, a.m_suffixScalars) < 0;
}
