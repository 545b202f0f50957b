#pragma once

#include <QDebug>
#include <QString>

#include <optional>

// What the library audit found for one file.
struct LibraryAuditFinding
{
    // The verdict on the file.
    class Outcome
    {
    public:
        enum class Kind {
            sizeMismatch,    // the catalogue size differs from the size found
            verified,        // size and digest match
            contentMismatch, // the digest differs, or the file is no firmware container
            unreadable,      // the check failed for any other reason
            noMetadata,      // no catalogue build, no usable digest, or the check was cancelled
        };

        static Outcome sizeMismatch(qint64 expected, qint64 actual) { return {Kind::sizeMismatch, expected, actual}; }
        static Outcome verified() { return {Kind::verified}; }
        static Outcome contentMismatch() { return {Kind::contentMismatch}; }
        static Outcome unreadable() { return {Kind::unreadable}; }
        static Outcome noMetadata() { return {Kind::noMetadata}; }

        Kind kind() const { return m_kind; }
        // The two sizes of sizeMismatch (catalogue, found); 0 for the other cases.
        qint64 expectedSize() const { return m_expected; }
        qint64 actualSize() const { return m_actual; }

        // sizeMismatch, contentMismatch and unreadable.
        bool isProblem() const;

        friend bool operator==(const Outcome&, const Outcome&) = default;

    private:
        Outcome(Kind kind, qint64 expected = 0, qint64 actual = 0)
            : m_kind(kind), m_expected(expected), m_actual(actual)
        {
        }

        Kind m_kind;
        qint64 m_expected;
        qint64 m_actual;
    };

    QString id; // the library record's id
    QString fileName;
    std::optional<QString> deviceName;
    std::optional<QString> version;
    std::optional<QString> buildID;
    Outcome outcome = Outcome::noMetadata();
    // The catalogue build's signed flag; none when the catalogue has no build for the file.
    std::optional<bool> isStillSigned;

    // A problem outcome, or a build that is no longer signed whatever the outcome.
    bool isProblem() const;

    friend bool operator==(const LibraryAuditFinding&, const LibraryAuditFinding&) = default;
};

// "sizeMismatch(expected: 10, actual: 9)", "verified", ...: for logs and test output.
QDebug operator<<(QDebug debug, const LibraryAuditFinding::Outcome& outcome);
