#pragma once

#include "Library/LibraryAuditFinding.h"
#include "Library/LibraryAuditSummary.h"
#include "Model/IPSWDevice.h"
#include "Shell/Kit/SymbolName.h"
#include "Support/Json/Date.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class FirmwareLibraryAuditor;
class IPSWViewModel;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// What the audit panel shows for the auditor's state. Pure; main thread (texts are
// localised).
struct LibraryAuditDisplay
{
    enum class Tone { secondary, tertiary, green, red, orange };
    struct Line
    {
        QString text;
        SymbolName symbol;
        Tone tone = Tone::secondary;
        QString detail; // a problem row's outcome text; empty for the result lines
    };

    struct Inputs
    {
        bool isRunning = false;
        int completedCount = 0;
        int totalCount = 0;
        std::optional<QString> currentFileName;
        std::optional<LibraryAuditSummary> summary;
        QList<LibraryAuditFinding> problemFindings;
        std::optional<Date> finishedAt;
        qsizetype fileCount = 0; // the library's files, for the start button
    };

    bool isRunning = false;
    QString buttonTitle;
    double progress = 0;
    QString status; // the running line or "never run"; empty with results
    QList<Line> results;
    QList<Line> problems;
    QString lastRun;

    static LibraryAuditDisplay make(const Inputs& inputs);
    // The outcome text of a problem row.
    static QString outcomeText(const LibraryAuditFinding::Outcome& outcome);
};

// The library audit: starts and cancels a run over the model's library and catalogue and
// follows the auditor's signals: progress while running, then the totals and the files
// with problems.
class LibraryAuditPanel : public QWidget
{
    Q_OBJECT

public:
    LibraryAuditPanel(FirmwareLibraryAuditor& auditor, IPSWViewModel& model, QWidget* parent = nullptr);

    const LibraryAuditDisplay& display() const { return m_display; }
    QPushButton* actionButton() const { return m_button; }

private:
    // The catalogue's devices, each with the builds the catalogue has loaded for it.
    QList<IPSWDevice> devicesWithTheirBuilds() const;
    void refresh();

    FirmwareLibraryAuditor& m_auditor;
    IPSWViewModel& m_model;
    LibraryAuditDisplay m_display;
    QPushButton* m_button;
    QProgressBar* m_progress;
    QLabel* m_status;
    QWidget* m_results;
    QVBoxLayout* m_resultLines;
};
