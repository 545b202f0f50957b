#pragma once

#include "Shell/Kit/KitThemed.h"

#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;
class UpdateSheetHeader;

// The sheet shown once after the application was updated: the release notes kept with the
// application, as plain text in a selectable scrolling box, and one button that, like Return
// and Escape, calls `onDismiss`. The sheet records nothing; its presenter decides what
// dismissal does. The notes are read once the sheet is first on screen.
class WhatsNewSheet : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    static constexpr int sheetWidth = 500;
    static constexpr int notesMaximumHeight = 260;
    static QString defaultNotesPath() { return QStringLiteral(":/WhatsNew.md"); }

    WhatsNewSheet(const QString& version, std::function<void()> onDismiss, QString notesPath = defaultNotesPath(),
                  QWidget* parent = nullptr);

    // The notes file as written when it is UTF-8 and holds more than white space; the text
    // of "whatsnew.fallback" otherwise (missing, unreadable, not UTF-8, blank). Never fails.
    static QString loadNotes(const QString& path = defaultNotesPath());

    QString notes() const;
    QPlainTextEdit* notesView() const { return m_notes; }
    QPushButton* continueButton() const { return m_continue; }
    UpdateSheetHeader* header() const { return m_header; }

    void environmentChanged() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void dismiss();

    std::function<void()> m_onDismiss;
    QString m_notesPath;
    UpdateSheetHeader* m_header;
    QWidget* m_notesBox;
    QPlainTextEdit* m_notes;
    QPushButton* m_continue;
};
