#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/LocalizedString.h"

#include <QString>

// The phase of one automatic install or restore, as the install strip and the device
// detail show it. Only the payload fields of the value's kind are set (the factories see
// to it), so equality compares kind and payload.
struct InstallProgress
{
    enum class Kind {
        detectingDevices,
        noDeviceFound,
        deviceFound, // name, identifier
        preparing,
        erasing,
        restoring, // fractionCompleted
        verifying,
        completed, // duration (seconds)
        failed,    // error: an already localised text
    };

    Kind kind = Kind::detectingDevices;
    QString name;
    QString identifier;
    double fractionCompleted = 0; // stored as received; 0…1 from progress records, a percentage/100 from messages
    double duration = 0;
    QString error;

    static InstallProgress detectingDevices() { return of(Kind::detectingDevices); }
    static InstallProgress noDeviceFound() { return of(Kind::noDeviceFound); }
    static InstallProgress deviceFound(QString name, QString identifier);
    static InstallProgress preparing() { return of(Kind::preparing); }
    static InstallProgress erasing() { return of(Kind::erasing); }
    static InstallProgress restoring(double fractionCompleted);
    static InstallProgress verifying() { return of(Kind::verifying); }
    static InstallProgress completed(double duration);
    static InstallProgress failed(QString error);

    // The one-line status as a key and its arguments. Numbers are made safe to print:
    // the restoring percentage is clamped to 0…100 (NaN as 0), the duration to a finite,
    // non-negative range, so no value can fail to show.
    L10n::LocalizedString status() const;
    // The status in the language in use.
    QString statusText() const;

    // "restoring(0.25)": for logs and test failures.
    QString debugText() const;

    friend bool operator==(const InstallProgress&, const InstallProgress&) = default;

private:
    static InstallProgress of(Kind kind)
    {
        InstallProgress progress;
        progress.kind = kind;
        return progress;
    }
};

template<>
struct RawValueTable<InstallProgress::Kind>
{
    static constexpr const char* name = "InstallProgress.Kind";
    static constexpr RawValueRow<InstallProgress::Kind> rows[] = {
        {InstallProgress::Kind::detectingDevices, "detectingDevices"},
        {InstallProgress::Kind::noDeviceFound, "noDeviceFound"},
        {InstallProgress::Kind::deviceFound, "deviceFound"},
        {InstallProgress::Kind::preparing, "preparing"},
        {InstallProgress::Kind::erasing, "erasing"},
        {InstallProgress::Kind::restoring, "restoring"},
        {InstallProgress::Kind::verifying, "verifying"},
        {InstallProgress::Kind::completed, "completed"},
        {InstallProgress::Kind::failed, "failed"},
    };
};
