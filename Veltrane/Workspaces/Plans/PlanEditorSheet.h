#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Workspaces/Plans/PlanPresentation.h"
#include "Workspaces/Plans/PlanWidgets.h"

#include <QDialog>

#include <functional>
#include <memory>

class BrowserFilterChip;
class IPSWViewModel;
class PlanOperations;
class PlanSymbolTile;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class ThemedLinkButton;
class ToggleSwitch;

// The sheet in which a plan is created or edited: name, scope (family chips, or the count
// of an explicit device list with "use families"), versions, cleanup, the automatic switch
// and a live preview against the loaded catalogue. Window-modal over its parent, 560 by 640.
// It changes nothing until Save, which adds or updates the plan through the operations and
// closes; Save is the default button and is off while the form cannot be saved, so Return
// then does nothing. Cancel and Escape close it without a change. `dismiss` runs once when
// it closes, however it closes.
class PlanEditorSheet : public QDialog, public KitThemed
{
    Q_OBJECT

public:
    static constexpr int sheetWidth = 560;
    static constexpr int sheetHeight = 640;

    PlanEditorSheet(PlanPresentation::PlanEditorDraft draft, IPSWViewModel& model,
                    std::shared_ptr<PlanOperations> operations, const QColor& tint, std::function<void()> dismiss,
                    QWidget* parent = nullptr);
    ~PlanEditorSheet() override;

    const PlanPresentation::PlanEditorState& state() const { return m_state; }
    // Save's action: nothing while the form cannot be saved.
    void save();

    QLineEdit* nameField() const { return m_name; }
    QList<BrowserFilterChip*> familyChips() const { return m_chips; }
    ThemedLinkButton* useFamiliesButton() const { return m_useFamilies; }
    QLabel* deviceCountLabel() const { return m_deviceCount; }
    QButtonGroup* rulePicker() const { return m_rules; }
    QLabel* ruleDetail() const { return m_ruleDetail; }
    QComboBox* cleanupPicker() const { return m_cleanup; }
    ToggleSwitch* automaticSwitch() const { return m_automatic; }
    QLabel* previewRelease() const { return m_previewRelease; }
    QLabel* previewSummary() const { return m_previewSummary; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

    void environmentChanged() override;

protected:
    void done(int result) override;

private:
    QWidget* buildForm();
    void refresh();

    PlanPresentation::PlanEditorState m_state;
    IPSWViewModel& m_model;
    std::shared_ptr<PlanOperations> m_operations;
    QColor m_tint;
    std::function<void()> m_dismiss;

    PlanSymbolTile* m_tile = nullptr;
    QLineEdit* m_name = nullptr;
    QStackedWidget* m_scope = nullptr;
    QList<BrowserFilterChip*> m_chips;
    QLabel* m_deviceCount = nullptr;
    ThemedLinkButton* m_useFamilies = nullptr;
    QButtonGroup* m_rules = nullptr;
    QLabel* m_ruleDetail = nullptr;
    QComboBox* m_cleanup = nullptr;
    ToggleSwitch* m_automatic = nullptr;
    QLabel* m_previewRelease = nullptr;
    QLabel* m_previewSummary = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_listSymbol = nullptr;
    PlanWidgets::ToneLabels m_toned;
};
