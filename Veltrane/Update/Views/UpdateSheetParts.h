#pragma once

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitThemed.h"

#include <QWidget>

class QPlainTextEdit;

// The faint rounded box (the primary colour at 4 %, corner radius 10) that holds release
// notes in the update and what's-new sheets.
class UpdateNotesBox : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    explicit UpdateNotesBox(QWidget* parent = nullptr);

    void environmentChanged() override { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

namespace UpdateSheetParts {

// Release notes: plain text (never markup), selectable with mouse and keyboard, read-only,
// scrolling with visible bars once taller than `maximumHeight`, on the box's background.
QPlainTextEdit* notesView(int maximumHeight, QWidget* parent);
void colourNotes(QPlainTextEdit* notes, const KitEnvironment& environment);

} // namespace UpdateSheetParts
