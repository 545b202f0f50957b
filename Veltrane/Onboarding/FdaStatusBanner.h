#pragma once

#include "Downloads/FullDiskAccessStatus.h"
#include "Shell/Kit/SymbolName.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class AdaptiveButtonRow;
class FdaDragGuide;
class FdaStatusModel;
class OnboardingGlyph;
class OnboardingLabel;
class PremiumStatusBadge;
class QPushButton;

// How a Full Disk Access status is shown: its tint, its symbol and its texts' keys.
struct FdaStatusLook
{
    QColor tint;
    SymbolName symbol;
    QString labelKey;
    QString bodyKey;

    // The banner's texts.
    static FdaStatusLook banner(FullDiskAccessStatus status);
    // The setup access page's texts (same tint and symbol).
    static FdaStatusLook accessPage(FullDiskAccessStatus status);
    // Green, orange or yellow.
    static QColor tintOf(FullDiskAccessStatus status);
};

// The card that says whether the application has Full Disk Access and helps the user grant
// it: a header with the status, and while access is missing the drag guide (when
// `showGuide`), the System Settings, relaunch and re-check buttons and, once System Settings
// was asked for, a "checking" row. It shows the owner's FdaStatusModel and drives its
// re-checks: on coming on screen, the polling while shown, the activation re-check. The
// owner hears every completed re-check from the model (recheckCompleted), also after the
// banner is gone; the banner holds the model weakly and does nothing once it is gone.
class FdaStatusBanner : public QWidget
{
    Q_OBJECT

public:
    FdaStatusBanner(FdaStatusModel& model, bool showGuide, QWidget* parent = nullptr);
    ~FdaStatusBanner() override;

    // The buttons in the row, in order, as shown now.
    QList<QPushButton*> visibleButtons() const;
    FdaDragGuide* guide() const { return m_guide; }
    bool isCheckingRowShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showStatus();

    QPointer<FdaStatusModel> m_model;
    const bool m_showGuide;
    OnboardingGlyph* m_symbol;
    OnboardingLabel* m_body;
    QList<PremiumStatusBadge*> m_badges; // one per status, in the enumeration's order
    FdaDragGuide* m_guide = nullptr;
    QWidget* m_missing; // everything below the header
    AdaptiveButtonRow* m_buttonRow;
    QPushButton* m_open;
    QPushButton* m_relaunch;
    QPushButton* m_recheck;
    QWidget* m_checkingRow;
};
