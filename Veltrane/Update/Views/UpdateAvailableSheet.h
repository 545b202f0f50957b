#pragma once

#include "Diagnostics/AppUpdateManifest.h"
#include "Shell/Kit/KitThemed.h"
#include "Update/UpdateInstallerState.h"

#include <QWidget>

#include <functional>
#include <optional>

class FileRevealing;
class QLabel;
class QProgressBar;
class QPushButton;
class SymbolView;
class UpdateSheetHeader;
class UpdateViewSource;

// The sheet that offers a newer release and then follows its download, verification and
// installation. It holds no state: what it shows follows the source's installer state at
// every change (the widgets are made once and shown or hidden), and each button is one call
// on the source or on one of the presenter's actions.
//
// Keys follow the state: Return is the state's default action (Download, Show in Files,
// Retry); Escape is Later in `idle`, Cancel while downloading or verifying and Close in
// `ready`. While installing, and after a failure, Escape does nothing: the installer cannot
// be stopped, and a failure offers no button that only dismisses.
//
// Hidden by its presenter while downloading or verifying, it cancels the download; in any
// other state hiding it changes nothing.
class UpdateAvailableSheet : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    static constexpr int sheetWidth = 480;
    static constexpr int notesMaximumHeight = 190;

    struct Actions
    {
        std::function<void()> onDownload;
        std::function<void()> onSkip;
        std::function<void()> onLater;
    };

    UpdateAvailableSheet(AppUpdateManifest manifest, Actions actions, UpdateViewSource& source, FileRevealing& revealer,
                         QWidget* parent = nullptr);

    // The whole percentage shown for a download fraction (clamped to 0...1, NaN as 0,
    // truncated): "99%" for 0.999.
    static QString percentText(double fraction);

    bool hasNotesBlock() const { return m_notesBlock != nullptr; }
    QLabel* stateLabel() const { return m_stateLabel; }
    QLabel* percentLabel() const { return m_percent; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* outcomeLabel() const { return m_outcome; }
    // The buttons shown now, left to right.
    QList<QPushButton*> visibleButtons() const;
    QPushButton* button(const QString& name) const;

    void environmentChanged() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPushButton* addButton(const QString& name, const QString& text);
    void showState();
    void defaultAction();
    void escapeAction();

    AppUpdateManifest m_manifest;
    Actions m_actions;
    UpdateViewSource& m_source;
    FileRevealing& m_revealer;

    UpdateSheetHeader* m_header;
    QWidget* m_notesBlock = nullptr;
    QLabel* m_notesCaption = nullptr;
    QWidget* m_progressBlock;
    QLabel* m_stateLabel;
    QLabel* m_percent;
    QProgressBar* m_progress;
    QWidget* m_outcomeBlock;
    SymbolView* m_readyMark;
    SymbolView* m_failedMark;
    QLabel* m_outcome;
    QList<QPushButton*> m_buttons;
    QPushButton* m_skip;
    QPushButton* m_later;
    QPushButton* m_download;
    QPushButton* m_cancel;
    QPushButton* m_close;
    QPushButton* m_reveal;
    QPushButton* m_browser;
    QPushButton* m_retry;
};
