#pragma once

#include "Model/DownloadPlan.h"
#include "Model/PlanResolution.h"
#include "Model/PlanStatus.h"
#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Support/Json/Date.h"
#include "Workspaces/PlanStateBadge.h"
#include "Workspaces/Plans/PlanPresentation.h"
#include "Workspaces/Plans/PlanWidgets.h"

#include <optional>

class PlanFileList;
class PlanOperations;
class PlanSymbolTile;
class PremiumStatusBadge;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ToggleSwitch;

// The values a plan card shows, read by the page once per refresh.
struct PlanCardInputs
{
    DownloadPlan plan;
    PlanStatus status;
    PlanResolution resolution;
    std::optional<qint64> freeBytes;
    Date now;
    double transferredFiles = 0; // PlanPresentation::transferredFiles of the status and the downloads
};

// A plan's card: name and scope, state badge, automatic switch and actions menu; the
// release with the new-release capsule; the progress bar; the figures; the cleanup picker
// with what it leaves behind; the orphans box; the run button or the state of the
// downloads; the last run outcome; the file list when unfolded; the last run line. Built
// once per plan and updated in place (`setInputs`); the fold and the outcome message are
// its own and last as long as it does. Every change goes through the plan operations.
class PlanCard : public PremiumSurface, public KitThemed
{
    Q_OBJECT

public:
    PlanCard(PlanOperations& operations, const QColor& tint, QWidget* parent = nullptr);

    void setInputs(const PlanCardInputs& inputs);
    // A new transferredFiles alone: only the bar and its line change.
    void setTransferredFiles(double transferredFiles);
    void setTint(const QColor& tint);
    const PlanCardInputs& inputs() const { return m_inputs; }

    // The fold of the file list.
    bool showsDevices() const { return m_showsDevices; }
    void setShowsDevices(bool shows);
    const std::optional<QString>& outcomeMessage() const { return m_outcome; }
    // The run button's action: runs the plan by hand and shows the outcome.
    void runPlan();

    // Parts, for the page and the tests.
    QLabel* nameLabel() const { return m_name; }
    QLabel* scopeLabel() const { return m_scope; }
    PremiumStatusBadge* badge() const { return m_badge; } // made by the first `setInputs`
    ToggleSwitch* automaticSwitch() const { return m_automatic; }
    QToolButton* menuButton() const { return m_menuButton; }
    QLabel* releaseLabel() const { return m_release; }
    QLabel* capsule() const { return m_capsule; }
    QWidget* progressBar() const { return m_bar; }
    // What the bar and its line show.
    const PlanPresentation::PlanProgress& progress() const { return m_progress; }
    QLabel* progressLabel() const { return m_progressText; }
    const QList<PlanPresentation::PlanMetric>& metrics() const { return m_metrics; }
    QList<QLabel*> metricValueLabels() const;
    QComboBox* cleanupPicker() const { return m_cleanup; }
    QWidget* waitingLabel() const { return m_waiting; }
    QWidget* keptRow() const { return m_keptRow; }
    QWidget* orphansBox() const { return m_orphans; }
    QPushButton* downloadButton() const { return m_download; }
    PlanWidgets::SymbolLabel* downloadState() const { return m_downloadState; }
    QToolButton* devicesButton() const { return m_devices; }
    PlanWidgets::SymbolLabel* outcomeLabel() const { return m_outcomeLabel; }
    PlanFileList* fileList() const { return m_files; }
    QLabel* lastRunLabel() const { return m_lastRun; }

    void environmentChanged() override;

Q_SIGNALS:
    void editRequested(const DownloadPlan& plan);
    void deleteRequested(const DownloadPlan& plan);
    void showCatalogRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildRelease(QVBoxLayout* column);
    void buildProgress(QVBoxLayout* column);
    void buildMetrics(QVBoxLayout* column);
    void buildCleanup(QVBoxLayout* column);
    void buildOrphans(QVBoxLayout* column);
    void buildDownloadLine(QVBoxLayout* column);
    void apply();
    void applyProgress();
    void applyTint();
    // The symbols drawn in the environment's colours, made again only when they change.
    void applySymbols();
    void applyMetrics();
    void arrangeMetrics();
    void applyFileList();

    PlanOperations& m_operations;
    QColor m_tint;
    PlanCardInputs m_inputs;
    bool m_showsDevices = false;
    std::optional<QString> m_outcome;
    QList<PlanPresentation::PlanMetric> m_metrics;
    std::optional<PlanStateBadge> m_badgeState;
    int m_metricColumns = 0;
    bool m_applied = false;
    std::pair<QColor, QColor> m_styledTint; // the tint of the run button's and the capsule's style sheets
    std::optional<std::pair<bool, PlanCleanup>> m_symbolsApplied;

    PlanSymbolTile* m_tile = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_scope = nullptr;
    QHBoxLayout* m_headerRow = nullptr;
    int m_badgeIndex = 0;
    PremiumStatusBadge* m_badge = nullptr;
    ToggleSwitch* m_automatic = nullptr;
    QLabel* m_automaticLabel = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QLabel* m_release = nullptr;
    QLabel* m_capsule = nullptr;
    QWidget* m_bar = nullptr;
    PlanPresentation::PlanProgress m_progress;
    QLabel* m_progressText = nullptr;
    QWidget* m_metricsBox = nullptr;
    QGridLayout* m_metricsGrid = nullptr;
    QList<QWidget*> m_metricTiles;
    QList<QLabel*> m_metricLabels;
    QList<QLabel*> m_metricValues;
    QLabel* m_cleanupSymbol = nullptr;
    QLabel* m_cleanupText = nullptr;
    QComboBox* m_cleanup = nullptr;
    PlanWidgets::SymbolLabel* m_waiting = nullptr;
    QWidget* m_keptRow = nullptr;
    PlanWidgets::SymbolLabel* m_kept = nullptr;
    QWidget* m_orphans = nullptr;
    QLabel* m_orphansTitle = nullptr;
    QLabel* m_orphansDetail = nullptr;
    QPushButton* m_download = nullptr;
    PlanWidgets::SymbolLabel* m_downloadState = nullptr;
    QToolButton* m_devices = nullptr;
    PlanWidgets::SymbolLabel* m_outcomeLabel = nullptr;
    QVBoxLayout* m_column = nullptr;
    PlanFileList* m_files = nullptr;
    QLabel* m_lastRun = nullptr;
};
