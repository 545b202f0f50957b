#pragma once

#include <QString>

#include <optional>

// The progress of the one update task, as the update sheet mirrors it. Two `downloading`
// values are equal when both have no fraction or equal fractions; `ready` compares the file
// and the flag.
class UpdateInstallerState
{
public:
    enum class Kind {
        idle,        // no update task is running
        downloading, // the image is being fetched (fraction 0...1, none while the size is unknown)
        verifying,   // the image's digest is being computed and compared
        ready,       // the verified image waits for the user to install it by hand (file, verified)
        installing,  // the installer is running
        failed,      // the update failed (message, shown to the user)
    };

    UpdateInstallerState() = default;

    static UpdateInstallerState idle() { return UpdateInstallerState(Kind::idle); }
    static UpdateInstallerState downloading(std::optional<double> fraction = std::nullopt);
    static UpdateInstallerState verifying() { return UpdateInstallerState(Kind::verifying); }
    static UpdateInstallerState ready(QString file, bool verified);
    static UpdateInstallerState installing() { return UpdateInstallerState(Kind::installing); }
    static UpdateInstallerState failed(QString message);

    Kind kind() const { return m_kind; }
    const std::optional<double>& fraction() const { return m_fraction; }
    // The absolute path of the image of `ready`; empty otherwise.
    const QString& file() const { return m_file; }
    bool verified() const { return m_verified; }
    const QString& message() const { return m_message; }

    // "downloading(0.5)", "ready(<file>, verified)", ...: for logs and test output.
    QString debugText() const;

    friend bool operator==(const UpdateInstallerState&, const UpdateInstallerState&) = default;

private:
    explicit UpdateInstallerState(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::idle;
    std::optional<double> m_fraction;
    QString m_file;
    bool m_verified = false;
    QString m_message;
};
