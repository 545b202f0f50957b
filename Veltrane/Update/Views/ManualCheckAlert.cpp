/*
 * Mirrors the source's manual check report in a message box. The change signal and the constructor
 * both lead to sync, which creates, refreshes or closes the box; a close by the user runs the
 * other way, from the box's finished signal to the source.
 */
#include "Update/Views/ManualCheckAlert.h"

#include "Support/L10n/L10n.h"
#include "Update/Views/UpdateViewSource.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

ManualCheckAlert::ManualCheckAlert(UpdateViewSource& source, QWidget* window)
    : QObject(window), m_source(source), m_window(window)
{
    connect(&source, &UpdateViewSource::manualCheckReportChanged, this, &ManualCheckAlert::sync);
    // The source may already hold a report, which no change signal would announce.
    sync();
}

ManualCheckAlert::~ManualCheckAlert()
{
    // The window is the box's parent and may have deleted it already; the QPointer is then null
    // and the delete does nothing.
    m_closingByCode = true;
    delete m_box.data();
}

void ManualCheckAlert::sync()
{
    const std::optional<ManualCheckReport> report = m_source.manualCheckReport();
    if (!report) {
        if (m_box) {
            // Cleared elsewhere: close without clearing again.
            m_closingByCode = true;
            QPointer<QMessageBox> box = m_box;
            // done emits finished at once, so m_box is emptied and the flag set beforehand to keep
            // the handler from clearing the report.
            m_box = nullptr;
            box->done(QMessageBox::Rejected);
            box->deleteLater();
            m_closingByCode = false;
        }
        return;
    }
    if (!m_box) {
        auto* box = new QMessageBox(m_window);
        box->setObjectName(QStringLiteral("manualCheckAlert"));
        box->setIcon(QMessageBox::Information);
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::WindowModal);
        QPushButton* close = box->addButton(L10n::tr(QStringLiteral("update.action.close")), QMessageBox::RejectRole);
        box->setDefaultButton(close);
        box->setEscapeButton(close);
        connect(box, &QDialog::finished, this, [this, box] {
            if (m_closingByCode || m_box != box)
                return;
            // Emptied before the report is cleared, because the clearing may call sync again,
            // which must not close this box a second time.
            m_box = nullptr;
            box->deleteLater();
            m_source.clearManualCheckReport();
        });
        m_box = box;
    }
    m_box->setWindowTitle(report->title());
    m_box->setText(report->title());
    m_box->setInformativeText(report->message());
    // The failure text comes from outside: never read as markup.
    if (auto* informative = m_box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    if (!m_box->isVisible())
        m_box->open();
}
