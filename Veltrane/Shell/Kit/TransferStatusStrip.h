#pragma once

#include "Settings/AppTheme.h"
#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Shell/Kit/TransferStripState.h"

#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;
class TransferStripSource;

// The main window's strip over running transfers: a progress ring in the theme's accent
// with the overall summary (and the byte summary when details are shown) that opens the
// transfers page, then resume all, pause all and cancel all. It cancels nothing itself:
// cancel all calls `requestCancelAll`, which asks first. Call refresh() when the model
// changes.
class TransferStatusStrip : public ChromeSurface, public KitThemed
{
    Q_OBJECT

public:
    TransferStatusStrip(TransferStripSource& source, std::function<void()> openTransfers,
                        std::function<void()> requestCancelAll, QWidget* parent = nullptr);

    void setTheme(AppTheme theme);
    void setShowTransferDetails(bool show);
    void refresh();

    const TransferStripState& state() const { return m_state; }
    QAbstractButton* summaryButton() const { return m_summary; }
    QPushButton* resumeButton() const { return m_resume; }
    QPushButton* pauseButton() const { return m_pause; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* summaryLabel() const { return m_summaryLabel; }
    QLabel* bytesLabel() const { return m_bytesLabel; }
    QColor ringColor() const;

    void environmentChanged() override;

private:
    class Ring;

    TransferStripSource& m_source;
    AppTheme m_theme = AppTheme::cobalt;
    bool m_showDetails = true;
    TransferStripState m_state;
    Ring* m_ring;
    QAbstractButton* m_summary;
    QLabel* m_summaryLabel;
    QLabel* m_bytesLabel;
    QPushButton* m_resume;
    QPushButton* m_pause;
    QPushButton* m_cancel;
};
