#pragma once

#include "Support/Json/RawValue.h"

#include <QString>
#include <QtGlobal>

// A device a download plan covers but cannot serve, and why. Identified by the device
// identifier.
struct PlanExclusion
{
    struct Reason
    {
        enum class Kind {
            olderRelease, // the device's newest signed build is of an older major release than the plan's
            notSigned,    // the catalogue knows builds of the device, but none is signed
            unknown,      // the catalogue knows no build of the device
        };

        Kind kind = Kind::unknown;
        qint64 major = 0; // olderRelease: that build's major version (0 when it has no numeric major)

        static constexpr Reason olderRelease(qint64 major) { return {Kind::olderRelease, major}; }
        static constexpr Reason notSigned() { return {Kind::notSigned, 0}; }
        static constexpr Reason unknown() { return {Kind::unknown, 0}; }

        // The case and, for olderRelease, the number.
        friend constexpr bool operator==(const Reason&, const Reason&) = default;
    };

    QString identifier;
    QString name; // the device's catalogue name
    Reason reason;

    const QString& id() const { return identifier; }

    friend bool operator==(const PlanExclusion&, const PlanExclusion&) = default;
};

template<>
struct RawValueTable<PlanExclusion::Reason::Kind>
{
    static constexpr const char* name = "PlanExclusion.Reason.Kind";
    static constexpr RawValueRow<PlanExclusion::Reason::Kind> rows[] = {
        {PlanExclusion::Reason::Kind::olderRelease, "olderRelease"},
        {PlanExclusion::Reason::Kind::notSigned, "notSigned"},
        {PlanExclusion::Reason::Kind::unknown, "unknown"},
    };
};
