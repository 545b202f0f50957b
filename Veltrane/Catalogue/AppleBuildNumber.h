#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// An Apple operating-system build text read as its parts: a major number, one uppercase
// train letter, a build number and a suffix ("21A329" is 21, "A", 329 and no suffix;
// "21A5248v" carries the suffix "v", as pre-release builds do).
//
// Ordering goes field by field: major, train, number, then the suffix in reverse text
// order, so a build without a suffix sorts above the same build with any suffix (21A329 is
// greater than 21A329b) and, between two suffixes, the one that sorts first is the greater
// build. Texts compare by the Unicode scalars of their NFC forms; equal texts are texts
// that are canonically equivalent. The NFC forms are made once, by parse(): sorting a
// long index compares each build many times, and normalising runs of combining marks
// costs time quadratic in their length.
struct AppleBuildNumber
{
    // Longer texts are not build numbers (real ones have fewer than 16 characters).
    static constexpr qsizetype maximumLength = 64;

    qint64 major = 0;
    QString train; // exactly one character (one grapheme)
    qint64 number = 0;
    QString suffix; // possibly empty, kept unchanged

    // The build number a text spells, or nothing. Rejected: a text longer than
    // maximumLength UTF-16 units; any text holding "-" (so release-candidate keys such as
    // "21A329-RC" are not build numbers); a missing major or number; a run of digits that
    // holds anything but ASCII 0-9 (other scripts' digits, fractions) or does not fit a
    // signed 64-bit integer; a train that is not an uppercase letter. Leading zeros are
    // allowed ("021A329" equals "21A329").
    static std::optional<AppleBuildNumber> parse(QStringView text);

    friend bool operator==(const AppleBuildNumber& a, const AppleBuildNumber& b);
    friend bool operator<(const AppleBuildNumber& a, const AppleBuildNumber& b);
    friend bool operator>(const AppleBuildNumber& a, const AppleBuildNumber& b) { return b < a; }
    friend bool operator<=(const AppleBuildNumber& a, const AppleBuildNumber& b) { return !(b < a); }
    friend bool operator>=(const AppleBuildNumber& a, const AppleBuildNumber& b) { return !(a < b); }

private:
    QList<uint> m_trainScalars;  // the train's NFC form as Unicode scalars
    QList<uint> m_suffixScalars; // the suffix's NFC form as Unicode scalars
};
