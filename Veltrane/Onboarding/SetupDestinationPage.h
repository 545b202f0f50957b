#pragma once

#include "Downloads/FullDiskAccessStatus.h"
#include "Shell/Kit/PaintedTextReporting.h"
#include "Shell/Kit/SymbolName.h"

#include <QTextOption>

#include <QWidget>

#include <functional>

class AppSettings;
class OnboardingGlyph;
class OnboardingLabel;
class QPushButton;
class QVBoxLayout;
class SetupDestinationCard;
class SetupPathBox;

// The destination page of the initial setup: two cards side by side, Apple's folders
// (recommended; no custom folder) and a folder of the user's. Which card is selected
// follows the stored custom folder path alone; the cards call the flow's two actions and
// the page keeps no state, following the settings as they change.
class SetupDestinationPage : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> choose; // the settings' folder chooser
        std::function<void()> reset;  // drop the custom folder and its warning
    };
    // The actions the flow passes: chooseCustomDownloadDirectory(), and an empty path with
    // the warning cleared.
    static Actions settingsActions(AppSettings& settings);

    // True when `path`, trimmed of white space and new lines, is not empty.
    static bool hasCustomFolder(const QString& path);

    // `fullDiskAccessStatus` is the status when the flow built the page; `home` is the home
    // folder that paths are shortened against ("~").
    SetupDestinationPage(AppSettings& settings, FullDiskAccessStatus fullDiskAccessStatus, Actions actions,
                         const QString& home, QWidget* parent = nullptr);

    SetupDestinationCard* appleCard() const { return m_apple; }
    SetupDestinationCard* customCard() const { return m_custom; }
    QPushButton* chooseButton() const { return m_choose; }
    bool isAccessNoteShown() const;
    bool isWarningShown() const;
    // The paths shown in the custom card's box (none while no folder is set).
    QStringList customPathsShown() const;
    QStringList applePathsShown() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    AppSettings& m_settings;
    Actions m_actions;
    QString m_home;
    SetupDestinationCard* m_apple;
    SetupDestinationCard* m_custom;
    SetupPathBox* m_applePaths;
    SetupPathBox* m_customPaths;
    OnboardingLabel* m_accessNote;
    QPushButton* m_choose;
    QWidget* m_warningRow;
    OnboardingLabel* m_warning;
};

// One selectable card of the destination page: the onboarding card with a symbol, a
// selection mark and content below; a click, or Space or Return while it has focus,
// performs its action.
class SetupDestinationCard : public QWidget
{
    Q_OBJECT

public:
    SetupDestinationCard(SymbolName symbol, std::function<QColor()> accent, std::function<void()> action,
                         QWidget* parent = nullptr);

    QVBoxLayout* content() const { return m_content; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void press();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<QColor()> m_accent;
    std::function<void()> m_action;
    QVBoxLayout* m_content;
    OnboardingGlyph* m_mark;
    bool m_selected = false;
};

// One folder path in the monospaced face, wrapped anywhere when it is wider than the box
// (paths have few spaces to break at); its context menu copies the path.
class SetupPathText : public QWidget, public PaintedTextReporting
{
    Q_OBJECT

public:
    explicit SetupPathText(const QString& path, QWidget* parent = nullptr);

    QString path() const { return m_path; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QList<PaintedText> paintedTexts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QTextOption option();
    QRectF layoutRect(int width) const;

    QString m_path;
};

// The monospaced list of folders on a faint rounded box.
class SetupPathBox : public QWidget
{
    Q_OBJECT

public:
    explicit SetupPathBox(QWidget* parent = nullptr);
    void setPaths(const QStringList& paths);
    QStringList paths() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QStringList m_shown;
};
