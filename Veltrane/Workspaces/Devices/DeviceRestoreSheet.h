#pragma once

#include "Workspaces/Devices/DeviceRestoreRequest.h"

#include <QColor>
#include <QDialog>

class QCheckBox;
class QPushButton;
class ToneLabel;

// The confirmation between choosing a firmware for a connected device and erasing it: what
// will happen, its consequences (and a warning when a local file's name names another
// model), an "I understand" box that starts clear, and the destructive button it enables.
// Window-modal over its parent, 500 wide. Escape or the cancel button rejects and changes
// nothing; the destructive button accepts. Return presses nothing: an erase is never a
// default action.
class DeviceRestoreSheet : public QDialog
{
    Q_OBJECT

public:
    DeviceRestoreSheet(const DeviceRestoreRequest& request, const QColor& tint, QWidget* parent = nullptr);

    const DeviceRestoreRequest& request() const { return m_request; }
    QCheckBox* understoodBox() const { return m_understood; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    // The consequence rows' texts, in order.
    QStringList rowTexts() const { return m_rowTexts; }
    bool showsMismatch() const { return m_showsMismatch; }

    static constexpr int sheetWidth = 500;

private:
    DeviceRestoreRequest m_request;
    QCheckBox* m_understood;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    QStringList m_rowTexts;
    bool m_showsMismatch = false;
};
