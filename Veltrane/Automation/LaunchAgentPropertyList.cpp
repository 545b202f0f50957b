/*
 * Writes the launch agent's property list and decides whether a given file is one that this
 * application wrote. propertyListData() builds the dictionary from a validated configuration, with
 * the times from calendarIntervals(). recognizedExecutablePath() goes the other way: it parses the
 * bytes and gives up at the first thing that differs from what the writer produces, apart from a
 * few tolerated variations such as the old log paths. The two sides have to change together, or
 * the application stops recognising its own files.
 */
#include "Automation/LaunchAgentPropertyList.h"

#include "Automation/NormalizedFilePath.h"
#include "Automation/PropertyListReader.h"
#include "Automation/PropertyListWriter.h"
#include "Automation/SchedulingServiceError.h"

#include <QStringList>

#include <algorithm>

namespace {

// Both the writer and the recogniser use these names. Changing one also means that files already
// on disk under the old name are no longer recognised.
const QString labelKey = QStringLiteral("Label");
const QString argumentsKey = QStringLiteral("ProgramArguments");
const QString intervalsKey = QStringLiteral("StartCalendarInterval");
const QString runAtLoadKey = QStringLiteral("RunAtLoad");
const QString standardOutputKey = QStringLiteral("StandardOutPath");
const QString standardErrorKey = QStringLiteral("StandardErrorPath");
const QString hourKey = QStringLiteral("Hour");
const QString minuteKey = QStringLiteral("Minute");
const QString weekdayKey = QStringLiteral("Weekday");
const QString autoLaunchArgument = QStringLiteral("--auto-launch");

bool integerIn(const PropertyListValue& value, std::int64_t low, std::int64_t high)
{
    // The type is tested first, so toInteger() is only asked of a value that is an integer.
    return value.isInteger() && value.toInteger() >= low && value.toInteger() <= high;
}

bool isCalendarEntry(const PropertyListValue& entry)
{
    if (!entry.isDictionary())
        return false;
    const PropertyListValue::Dictionary& fields = entry.toDictionary();
    // Comparing the complete key list refuses an entry with an extra key such as "Day" or "Month".
    // The expected lists are in alphabetical order, which the comparison relies on.
    const QStringList keys = fields.keys();
    const bool everyDay = keys == QStringList{hourKey, minuteKey};
    const bool oneDay = keys == QStringList{hourKey, minuteKey, weekdayKey};
    if (!everyDay && !oneDay)
        return false;
    // Weekday is read only when the key is present. 7 is accepted although calendarIntervals()
    // writes 0 to 6 for days 1 to 7, since launchd takes both 0 and 7 as Sunday.
    return integerIn(fields[hourKey], 0, 23) && integerIn(fields[minuteKey], 0, 59)
        && (everyDay || integerIn(fields[weekdayKey], 0, 7));
}

QString lastComponent(const QString& path)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) returns the whole text.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The executable lies in "<name>.app/Contents/MacOS/<executable name>".
bool isBundleExecutable(const QString& path, const std::optional<QString>& expectedExecutablePath)
{
    // Only an absolute path already in its normalised form is accepted, so the pieces examined
    // below are the real ones. Without a usable expected path there is no name to compare with,
    // and the answer is no.
    if (!path.startsWith(QLatin1Char('/')) || path != normalizedFilePath(path) || !expectedExecutablePath
        || !isFilePath(*expectedExecutablePath))
        return false;
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() < 4 || pieces.last() != lastComponent(normalizedFilePath(*expectedExecutablePath)))
        return false;
    // Counted from the end, so the bundle may lie at any depth:
    // "/Applications/X.app/Contents/MacOS/X" has five pieces and the bundle is piece 1. The
    // minimum of four checked above keeps this index from going negative, and the size test below
    // refuses a bundle named just ".app".
    const QString& bundle = pieces[pieces.size() - 4];
    return pieces[pieces.size() - 2] == QLatin1String("MacOS") && pieces[pieces.size() - 3] == QLatin1String("Contents")
        && bundle.size() > 4 && bundle.endsWith(QLatin1String(".app"));
}

} // namespace

PropertyListValue LaunchAgentPropertyList::calendarIntervals(int hour, int minute, const QSet<int>& days)
{
    PropertyListValue::Array entries;
    if (days.isEmpty()) {
        entries.append(PropertyListValue::dictionary(
            {{hourKey, PropertyListValue::integer(hour)}, {minuteKey, PropertyListValue::integer(minute)}}));
        return PropertyListValue::array(entries);
    }
    // A QSet has no fixed order; sorting makes the same days give the same file each time. Days
    // {7, 2} at 6:30 become two entries, Weekday 1 and then Weekday 6, both with Hour 6 and Minute
    // 30.
    QList<int> ordered(days.cbegin(), days.cend());
    std::sort(ordered.begin(), ordered.end());
    for (const int day : ordered) {
        entries.append(PropertyListValue::dictionary({{hourKey, PropertyListValue::integer(hour)},
                                                      {minuteKey, PropertyListValue::integer(minute)},
                                                      {weekdayKey, PropertyListValue::integer(day - 1)}}));
    }
    return PropertyListValue::array(entries);
}

QByteArray LaunchAgentPropertyList::propertyListData(const ValidatedConfiguration& configuration)
{
    const ValidatedIdentity& identity = configuration.identity;
    // recognizedExecutablePath() compares the whole key set, so a key added or dropped here has to
    // be added or dropped there too.
    const PropertyListValue root = PropertyListValue::dictionary({
        {labelKey, PropertyListValue::string(identity.label)},
        {argumentsKey,
         PropertyListValue::array(
             {PropertyListValue::string(configuration.executablePath), PropertyListValue::string(autoLaunchArgument)})},
        {intervalsKey, calendarIntervals(configuration.hour, configuration.minute, configuration.days)},
        {runAtLoadKey, PropertyListValue::boolean(false)},
        {standardOutputKey, PropertyListValue::string(identity.standardOutputPath)},
        {standardErrorKey, PropertyListValue::string(identity.standardErrorPath)},
    });
    const auto bytes = PropertyListWriter::xml(root);
    if (!bytes)
        throw SchedulingServiceError::invalidConfiguration();
    return *bytes;
}

std::optional<QString>
LaunchAgentPropertyList::recognizedExecutablePath(const QByteArray& bytes, const ValidatedIdentity& identity,
                                                  const std::optional<QString>& expectedExecutablePath)
{
    const auto parsed = PropertyListReader::read(bytes);
    if (!parsed || !parsed->isDictionary())
        return std::nullopt;
    const PropertyListValue::Dictionary& root = parsed->toDictionary();
    const QStringList expectedKeys{labelKey,     argumentsKey,      intervalsKey,
                                   runAtLoadKey, standardOutputKey, standardErrorKey};
    // Sorted to match the order in which the dictionary lists its keys. Once this comparison
    // holds, each lookup in root below finds its key, and only types and values remain to be
    // checked.
    QStringList sortedExpected = expectedKeys;
    sortedExpected.sort();
    if (root.keys() != sortedExpected)
        return std::nullopt;

    const PropertyListValue& label = root[labelKey];
    if (!label.isString() || label.toString() != identity.label)
        return std::nullopt;
    const PropertyListValue& runAtLoad = root[runAtLoadKey];
    if (!runAtLoad.isBoolean() || runAtLoad.toBoolean())
        return std::nullopt;

    const PropertyListValue& arguments = root[argumentsKey];
    // The size is settled before the two elements are indexed.
    if (!arguments.isArray() || arguments.toArray().size() != 2)
        return std::nullopt;
    const PropertyListValue& executable = arguments.toArray()[0];
    const PropertyListValue& flag = arguments.toArray()[1];
    if (!executable.isString() || !flag.isString() || flag.toString() != autoLaunchArgument
        || !isBundleExecutable(executable.toString(), expectedExecutablePath))
        return std::nullopt;

    const PropertyListValue& standardOutput = root[standardOutputKey];
    const PropertyListValue& standardError = root[standardErrorKey];
    if (!standardOutput.isString() || !standardError.isString())
        return std::nullopt;
    // The two log paths are judged as a pair: one current path together with one old path matches
    // neither pair and is refused.
    const bool currentPair = standardOutput.toString() == identity.standardOutputPath
        && standardError.toString() == identity.standardErrorPath;
    const bool legacyPair = standardOutput.toString() == QLatin1String(legacyStandardOutputPath)
        && standardError.toString() == QLatin1String(legacyStandardErrorPath);
    if (!currentPair && !legacyPair)
        return std::nullopt;

    const PropertyListValue& intervals = root[intervalsKey];
    if (!intervals.isArray() || intervals.toArray().isEmpty())
        return std::nullopt;
    // Only the form of the entries matters, not their times: an agent set for another hour or
    // other days is still this application's own.
    for (const PropertyListValue& entry : intervals.toArray()) {
        if (!isCalendarEntry(entry))
            return std::nullopt;
    }
    // This is the path found in the file, which can point to a bundle in another place than the
    // running one.
    return executable.toString();
}
