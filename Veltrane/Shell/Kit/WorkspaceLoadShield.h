#pragma once

#include "Shell/Kit/KitThemed.h"

#include <QDialog>
#include <QPointer>

class FittedTextLabel;
class QLabel;
class QProgressBar;
class WorkspaceLoadGate;

// The cover a sheet wears while a catalogue load runs: the window colour over everything,
// centred on it the loading title, a busy indicator and the locked note. It takes every
// click, so nothing reaches the sheet below.
class WorkspaceLoadShieldCover : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    explicit WorkspaceLoadShieldCover(QWidget* parent = nullptr);

    FittedTextLabel* titleLabel() const { return m_title; }
    QLabel* lockedLabel() const { return m_locked; }
    void environmentChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FittedTextLabel* m_title;
    QProgressBar* m_progress;
    QLabel* m_locked;
};

// A sheet of the main window that a catalogue load freezes: while the gate is loading its
// content is disabled and hidden from assistive technology, the cover lies over it, and
// reject() (Escape, the close button) does nothing. When the load ends the cover goes and
// the sheet is as it was. A sheet opened during a load starts shielded.
class ShieldedSheet : public QDialog
{
    Q_OBJECT

public:
    ShieldedSheet(WorkspaceLoadGate& gate, QWidget* content, QWidget* parent = nullptr);

    bool isShielded() const { return m_shielded; }
    QWidget* content() const { return m_content; }
    WorkspaceLoadShieldCover* cover() const { return m_cover; }

    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void apply(bool loading);

    WorkspaceLoadGate& m_gate;
    QWidget* m_content;
    WorkspaceLoadShieldCover* m_cover;
    bool m_shielded = false;
};
