/*
 * Paints the faint box behind release notes and builds the text view that sits in it. The view has
 * no background of its own, so the box's fill shows through. Its text colour is set apart from its
 * construction, so colourNotes has to run again when the environment changes.
 */
#include "Update/Views/UpdateSheetParts.h"

#include "Shell/Kit/KitText.h"

#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>

UpdateNotesBox::UpdateNotesBox(QWidget* parent) : QWidget(parent) {}

void UpdateNotesBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Read at each paint, so the repaint asked for by environmentChanged is enough to pick up a
    // new primary colour.
    QColor fill = KitEnvironment::of(this).primary();
    fill.setAlphaF(0.04);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, fill);
}

namespace UpdateSheetParts {

QPlainTextEdit* notesView(int maximumHeight, QWidget* parent)
{
    auto* notes = new QPlainTextEdit(parent);
    notes->setReadOnly(true);
    notes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notes->setFrameShape(QFrame::NoFrame);
    notes->setFont(KitText::font(12));
    notes->setMaximumHeight(maximumHeight);
    notes->setMinimumHeight(60);
    notes->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    notes->viewport()->setAutoFillBackground(false);
    notes->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    notes->document()->setDocumentMargin(0);
    // Tab moves on to the buttons instead of typing into the read-only text.
    notes->setTabChangesFocus(true);
    return notes;
}

void colourNotes(QPlainTextEdit* notes, const KitEnvironment& environment)
{
    // Starts from the view's present palette so that the other roles, such as the selection
    // colours, are kept.
    QPalette palette = notes->palette();
    palette.setColor(QPalette::Text, environment.primary());
    palette.setColor(QPalette::Base, Qt::transparent);
    notes->setPalette(palette);
}

} // namespace UpdateSheetParts
