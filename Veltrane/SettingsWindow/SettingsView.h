#pragma once

#include "SettingsWindow/SettingsPage.h"
#include "SettingsWindow/SettingsPages.h"
#include "SettingsWindow/SettingsSearchEntry.h"
#include "Shell/Kit/KitThemed.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QSplitter;
class SettingsNavigation;
class SettingsSearchResults;
class SettingsSidebar;
class WindowBackdrop;

// What lies over the settings while a catalogue load runs: the window colour, nearly
// opaque, with a busy indicator, the loading title and its note. It takes every mouse
// event, so nothing below is clicked; it is read as one element.
class SettingsLoadingCover : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    explicit SettingsLoadingCover(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    void environmentChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QProgressBar* m_busy;
    QLabel* m_title;
    QLabel* m_detail;
};

// The content of the settings window: the sidebar (search field, the pages in their
// groups, the version line) beside the detail column, which shows the selected page or,
// while the trimmed search text is not empty, the search results.
//
// The page is made afresh whenever the selection changes (and when a search ends), so it
// starts at its top with its own state at its start; the navigation's focused section is
// handed to it as it is made. While the load gate is set, the content is disabled, the
// cover lies over it and every choice is dropped; the page and the search text stay as
// they were.
class SettingsView : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    static constexpr int sidebarMinimumWidth = 200;
    static constexpr int sidebarIdealWidth = 228;
    static constexpr int sidebarMaximumWidth = 280;

    SettingsView(const SettingsPageInputs& inputs, SettingsNavigation& navigation, QWidget* parent = nullptr);

    // The footer's version line: "settings.footer.version" with the bundle's short version
    // and build number ("CFBundleShortVersionString", "CFBundleVersion"), each "—" when it is
    // missing or not a text.
    static QString versionText(const QVariantMap& infoDictionary);

    QString searchText() const;
    void setSearchText(const QString& text);
    bool isSearching() const;
    // The entries that match the search text, in index order.
    QList<SettingsSearchEntry> searchResults() const;

    // The sidebar's one way to change the page: ends the search, then sets the section and
    // the page. Nothing while loading.
    void select(SettingsDestination destination, const std::optional<QString>& section);
    // A search result was chosen: its page, at its card. Nothing while loading.
    void choose(const SettingsSearchEntry& entry);

    SettingsSidebar* sidebar() const { return m_sidebar; }
    QSplitter* splitter() const { return m_splitter; }
    // The page shown; null while searching.
    SettingsPage* page() const { return m_page; }
    SettingsSearchResults* results() const { return m_results; }
    SettingsLoadingCover* cover() const { return m_cover; }
    bool isCovered() const;

    void environmentChanged() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshDetail();
    void showPage();
    void applyLoading(bool loading);

    SettingsPageInputs m_inputs;
    SettingsNavigation& m_navigation;
    SettingsSidebar* m_sidebar;
    QSplitter* m_splitter;
    QWidget* m_detail;
    WindowBackdrop* m_backdrop;
    SettingsSearchResults* m_results;
    QPointer<SettingsPage> m_page;
    SettingsLoadingCover* m_cover;
    // While a choice empties the search field: the detail column waits for the new page.
    bool m_choosing = false;
};
