#pragma once

#include "Model/DownloadPlan.h"
#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/WorkspaceSection.h"
#include "Support/Json/Date.h"
#include "Workspaces/Plans/PlanEditorSheet.h"
#include "Workspaces/Plans/PlanPresentation.h"
#include "Workspaces/Plans/PlanWidgets.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class IPSWViewModel;
class PlanCard;
class PlanOperations;
class PlanSymbolTile;
class PlanTemplateCard;
class QLabel;
class QPushButton;
class QVBoxLayout;
class WorkspacePage;

// The template gallery's grid: columns of at least 290 points, 14 apart, recomputed on
// every resize.
class PlanTemplateGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 290;
    static constexpr int gridSpacing = 14;

    explicit PlanTemplateGrid(QWidget* parent = nullptr);
    void addCard(QWidget* card);
    int columnCount() const { return m_columns; }
    static int columnsFor(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int arrange(int width, bool place);

    QList<QWidget*> m_cards;
    int m_columns = 1;
};

// The plans workspace: the user's plans (or the empty state), the template gallery with the
// custom-plan card, and how plans work. It owns only which editor draft is open and which
// plan waits for the delete confirmation; every change goes through the plan operations.
// Cards are made once per plan id and updated in place when the plans or the plan tables
// change. Each time the page comes on screen it asks for fresh plan tables.
class PlansWorkspace : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    using Navigate = std::function<void(WorkspaceSection)>;

    PlansWorkspace(IPSWViewModel& model, AppSettings& settings, std::shared_ptr<PlanOperations> operations,
                   Navigate navigate, std::function<Date()> now = {}, QWidget* parent = nullptr);
    ~PlansWorkspace() override;

    // --- Actions ------------------------------------------------------------------------------
    void openEditor(const PlanPresentation::PlanEditorDraft& draft);
    void requestDeletion(const DownloadPlan& plan);
    // The confirmation's destructive action: deletes the pending plan, if any, once.
    void confirmDeletion();
    void cancelDeletion();

    // --- State and parts, for the window and the tests ----------------------------------------
    const std::optional<PlanPresentation::PlanEditorDraft>& editorDraft() const { return m_editor; }
    PlanEditorSheet* editorSheet() const { return m_sheet; }
    const std::optional<DownloadPlan>& planPendingDeletion() const { return m_pendingDeletion; }
    QMessageBox* deleteConfirmation() const { return m_confirmation; }
    WorkspacePage* page() const { return m_page; }
    QWidget* emptyState() const { return m_empty; }
    QWidget* plansSection() const { return m_plansSection; }
    QList<PlanCard*> cards() const;
    PlanCard* card(const QUuid& id) const { return m_cards.value(id); }
    QList<PlanTemplateCard*> templateCards() const { return m_templateCards; }
    PlanTemplateGrid* templateGrid() const { return m_grid; }
    QPushButton* newPlanButton() const { return m_newPlan; }
    QPushButton* customPlanButton() const { return m_customPlan; }
    // Applies the plans, the tables and the free space now.
    void refresh();

    void environmentChanged() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildTopRow();
    QWidget* buildEmptyState();
    QWidget* buildPlans();
    QWidget* buildTemplates();
    QWidget* buildHowItWorks();
    void refreshPlans();
    // Only the bars, as the downloads move on.
    void refreshPlanProgress();
    void refreshTemplates();
    void applyTint();
    QColor tint() const;
    PlanCard* makeCard(const QUuid& id);

    IPSWViewModel& m_model;
    AppSettings& m_settings;
    std::shared_ptr<PlanOperations> m_operations;
    Navigate m_navigate;
    std::function<Date()> m_now;

    std::optional<PlanPresentation::PlanEditorDraft> m_editor;
    QPointer<PlanEditorSheet> m_sheet;
    std::optional<DownloadPlan> m_pendingDeletion;
    QPointer<QMessageBox> m_confirmation;

    WorkspacePage* m_page = nullptr;
    QPushButton* m_newPlan = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptySymbol = nullptr;
    QWidget* m_plansSection = nullptr;
    QVBoxLayout* m_cardStack = nullptr;
    QHash<QUuid, PlanCard*> m_cards;
    QList<QUuid> m_order;
    PlanTemplateGrid* m_grid = nullptr;
    QList<PlanTemplateCard*> m_templateCards;
    QPushButton* m_customPlan = nullptr;
    QList<QLabel*> m_howSymbols;
    PlanSymbolTile* m_customTile = nullptr;
    PlanWidgets::ToneLabels m_toned;
};
