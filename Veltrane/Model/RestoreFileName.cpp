/*
 * Reads the version and the build from a restore file's name by splitting it and searching the
 * parts for the version. Each call splits and searches anew and keeps nothing.
 */
#include "Model/RestoreFileName.h"

#include <QStringList>

namespace {

// The name without ".ipsw", split at "_" with empty parts dropped.
QStringList parts(QStringView fileName)
{
    QString name = fileName.toString();
    name.remove(QStringLiteral(".ipsw"), Qt::CaseSensitive);
    return name.split(QLatin1Char('_'), Qt::SkipEmptyParts);
}

bool isVersionPart(const QString& part)
{
    if (part.isEmpty() || !part.contains(QLatin1Char('.')))
        return false;
    // Walks whole code points, so a number character stored as a surrogate pair is tested as one
    // character.
    for (const uint c : part.toUcs4())
        if (c != '.' && !QChar::isNumber(char32_t(c)))
            return false;
    return true;
}

// The index of the version part among `parts`, never the first; -1 without one.
qsizetype versionIndex(const QStringList& parts)
{
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (isVersionPart(parts.at(i)))
            return i;
    return -1;
}

} // namespace

namespace RestoreFileName {

std::optional<QString> version(QStringView fileName)
{
    const QStringList split = parts(fileName);
    const qsizetype index = versionIndex(split);
    if (index < 0)
        return std::nullopt;
    return split.at(index);
}

std::optional<QString> buildID(QStringView fileName)
{
    const QStringList split = parts(fileName);
    const qsizetype index = versionIndex(split);
    // A version in last place has no build: "iPhone15,2_17.1" gives two parts and index 1, so
    // index + 1 equals the size.
    if (index < 0 || index + 1 >= split.size())
        return std::nullopt;
    const QString& candidate = split.at(index + 1);
    if (candidate.contains(QLatin1Char('.')))
        return std::nullopt;
    bool hasNumber = false;
    bool hasLetter = false;
    for (const uint c : candidate.toUcs4()) {
        hasNumber = hasNumber || QChar::isNumber(char32_t(c));
        hasLetter = hasLetter || QChar::isLetter(char32_t(c));
    }
    // Refuses a plain word in the build's place, such as "Restore" in
    // "iPhone15,2_17.1_Restore.ipsw", which has letters but no number.
    if (!hasNumber || !hasLetter)
        return std::nullopt;
    return candidate;
}

} // namespace RestoreFileName
