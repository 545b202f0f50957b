#pragma once

#include "Model/PlanTemplate.h"
#include "PlanEngine/PlanPreview.h"
#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Workspaces/Plans/PlanPresentation.h"
#include "Workspaces/Plans/PlanWidgets.h"

#include <optional>

class BusySpinner;
class PlanSymbolTile;
class QLabel;
class QPushButton;

// One card of the template gallery: the template's symbol, title and description, then
// either the loading line or the preview (release, summary, files already present), and at
// the bottom the create button (or the green "active" label once a plan of the template
// exists) and the select button. Built once per template and updated in place.
class PlanTemplateCard : public PremiumSurface, public KitThemed
{
    Q_OBJECT

public:
    static constexpr int minimumCardHeight = 170;

    PlanTemplateCard(PlanTemplate planTemplate, const QColor& tint, QWidget* parent = nullptr);

    void setState(const std::optional<PlanPreview>& preview, bool hasExistingPlan, bool isLoading);
    void setTint(const QColor& tint);

    PlanTemplate planTemplate() const { return m_template; }
    const PlanPresentation::TemplateCardForm& form() const { return m_form; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* selectButton() const { return m_select; }
    QLabel* releaseLabel() const { return m_release; }

    void environmentChanged() override;

Q_SIGNALS:
    void createRequested(PlanTemplate planTemplate);
    void selectRequested(PlanTemplate planTemplate);

private:
    void apply();

    PlanTemplate m_template;
    QColor m_tint;
    PlanPresentation::TemplateCardForm m_form;
    PlanSymbolTile* m_tile;
    QLabel* m_detail;
    QWidget* m_loadingRow;
    BusySpinner* m_spinner;
    QLabel* m_loadingText;
    QWidget* m_previewColumn;
    QLabel* m_release;
    QLabel* m_summary;
    QLabel* m_present;
    QPushButton* m_create;
    PlanWidgets::SymbolLabel* m_active;
    QPushButton* m_select;
};
