/*
 * Lays out a header, a notes box and one button at a fixed width, and fills in the notes after the
 * sheet is first shown. The constructor leaves the text empty; showEvent queues the load and takes
 * empty text as the sign that it is still to be done. The button and the keys all end in dismiss,
 * which calls the callback and doesn't close the sheet itself.
 */
#include "Update/Views/WhatsNewSheet.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Support/L10n/L10n.h"
#include "Update/Views/UpdateSheetHeader.h"
#include "Update/Views/UpdateSheetParts.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTimer>
#include <QVBoxLayout>

WhatsNewSheet::WhatsNewSheet(const QString& version, std::function<void()> onDismiss, QString notesPath,
                             QWidget* parent)
    : QWidget(parent), m_onDismiss(std::move(onDismiss)), m_notesPath(std::move(notesPath))
{
    setObjectName(QStringLiteral("whatsNewSheet"));
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    m_header = new UpdateSheetHeader(L10n::tr(QStringLiteral("whatsnew.title")),
                                     L10n::tr(QStringLiteral("whatsnew.subtitle %@"), version), this);
    column->addWidget(m_header);

    m_notesBox = new UpdateNotesBox(this);
    auto* boxLayout = new QVBoxLayout(m_notesBox);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    m_notes = UpdateSheetParts::notesView(notesMaximumHeight, m_notesBox);
    boxLayout->addWidget(m_notes);
    column->addWidget(m_notesBox);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    m_continue = new QPushButton(L10n::tr(QStringLiteral("whatsnew.action.continue")), this);
    m_continue->setDefault(true);
    connect(m_continue, &QPushButton::clicked, this, &WhatsNewSheet::dismiss);
    footer->addWidget(m_continue);
    column->addLayout(footer);
    setFocusProxy(m_continue);
    // Needs m_notes, so it comes after the view is built.
    environmentChanged();
}

QString WhatsNewSheet::loadNotes(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        QStringDecoder decoder(QStringDecoder::Utf8);
        // decode returns a lazy object; storing it in a QString runs the conversion, which has to
        // happen before hasError is asked.
        const QString text = decoder.decode(bytes);
        // Trimming serves the blank test alone: the text returned keeps its outer white space.
        if (file.error() == QFileDevice::NoError && !decoder.hasError() && !text.trimmed().isEmpty())
            return text;
    }
    return L10n::tr(QStringLiteral("whatsnew.fallback"));
}

QString WhatsNewSheet::notes() const
{
    return m_notes->toPlainText();
}

void WhatsNewSheet::dismiss()
{
    // With an empty callback, dismissal does nothing.
    if (m_onDismiss)
        m_onDismiss();
}

void WhatsNewSheet::environmentChanged()
{
    UpdateSheetParts::colourNotes(m_notes, KitEnvironment::of(this));
}

void WhatsNewSheet::showEvent(QShowEvent* event)
{
    environmentChanged();
    QWidget::showEvent(event);
    m_continue->setFocus();
    if (m_notes->toPlainText().isEmpty()) {
        // After the sheet is on screen, once per presentation.
        QTimer::singleShot(0, this, [this] {
            // Tested again because the sheet may be shown twice before the timer fires; the second
            // load then finds text and leaves it alone.
            if (m_notes->toPlainText().isEmpty())
                m_notes->setPlainText(loadNotes(m_notesPath));
        });
    }
}

void WhatsNewSheet::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Accepted so that the key doesn't travel on to the parent widget.
        event->accept();
        dismiss();
        return;
    default: QWidget::keyPressEvent(event);
    }
}
