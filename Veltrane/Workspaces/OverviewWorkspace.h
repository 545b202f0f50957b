/*
 * Puts a summary page together from regions that the private build methods make and refresh()
 * brings up to date, with the part pointers as the state they share. Input comes from the model,
 * the settings and the transfer operations, which are held by reference, while requests to go to
 * another section leave through a callback. The time comes from a function too, so a caller can
 * fix it. The accessors lend the parts out: the widgets stay in the page's object tree, and a
 * caller must not delete them.
 */
#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/WorkspaceSection.h"
#include "Support/Json/Date.h"
#include "Workspaces/OverviewPresentation.h"

#include <QWidget>

#include <functional>

class AppSettings;
class DownloadCardController;
class DownloadCardListModel;
class DownloadCardListView;
class IPSWViewModel;
class PremiumMetricTile;
class PremiumSectionHeader;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class RecentActivityCard;
class TransferOperations;
class WorkspacePage;

// The overview: the catalogue error while nothing is loaded, the hero card with the next
// useful action, three metric tiles, the update banner, the plans, the running downloads
// (at most three cards, without selection) and the newest log entries. Every region is
// updated in place from the model and the settings; the page keeps nothing of its own.
class OverviewWorkspace : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    using Navigate = std::function<void(WorkspaceSection)>;

    // The three references are kept, not copied, so their objects must outlive this widget. `now`
    // stands in for the clock: a function that returns a fixed Date makes what depends on the time
    // repeatable in a test.
    OverviewWorkspace(IPSWViewModel& model, AppSettings& settings, TransferOperations& operations, Navigate navigate,
                      std::function<Date()> now = &Date::now, QWidget* parent = nullptr);

    // No member holds this state, so it is returned by value as it stands at the call; a caller
    // that keeps the copy won't see later changes.
    OverviewPresentation::HeroState heroState() const;
    void environmentChanged() override;

    // --- Parts, for the window and the tests ---------------------------------------------
    WorkspacePage* page() const { return m_page; }
    QWidget* errorBanner() const { return m_error; }
    QPushButton* retryButton() const { return m_retry; }
    QLabel* heroKicker() const { return m_kicker; }
    QString heroKickerSymbol() const { return m_kickerSymbol; }
    QLabel* heroTitle() const { return m_title; }
    QLabel* heroMessage() const { return m_message; }
    QPushButton* heroPrimaryButton() const { return m_primary; }
    QPushButton* heroFolderButton() const { return m_folder; }
    PremiumMetricTile* devicesTile() const { return m_devicesTile; }
    PremiumMetricTile* transfersTile() const { return m_transfersTile; }
    PremiumMetricTile* libraryTile() const { return m_libraryTile; }
    QWidget* updateBanner() const { return m_banner; }
    QPushButton* updateDownloadButton() const { return m_bannerDownload; }
    QToolButton* updateDismissButton() const { return m_bannerDismiss; }
    QWidget* plansRegion() const { return m_plans; }
    int planRowCount() const;
    QWidget* activeRegion() const { return m_active; }
    DownloadCardListView* activeList() const { return m_activeList; }
    DownloadCardListModel* activeCards() const { return m_activeCards; }
    RecentActivityCard* recentActivity() const { return m_recent; }

private:
    // The builders hand back the top widget of their region, which leaves placing it to the
    // caller.
    QWidget* buildError();
    QWidget* buildHero();
    QWidget* buildTiles();
    QWidget* buildBanner();
    QWidget* buildPlans();
    QWidget* buildActive();
    QWidget* buildRecent();
    QWidget* buildFooter();
    void refresh();
    void refreshPlans();

    IPSWViewModel& m_model;
    AppSettings& m_settings;
    TransferOperations& m_operations;
    Navigate m_navigate;
    std::function<Date()> m_now;

    // The part pointers start null, so an accessor called before its part is built gives null.
    WorkspacePage* m_page = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorMessage = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_kickerIcon = nullptr;
    QLabel* m_kicker = nullptr;
    // Kept as text because the picture in m_kickerIcon can't be asked for the name of its symbol.
    QString m_kickerSymbol;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_folder = nullptr;
    PremiumMetricTile* m_devicesTile = nullptr;
    PremiumMetricTile* m_transfersTile = nullptr;
    PremiumMetricTile* m_libraryTile = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerMessage = nullptr;
    QLabel* m_footerLabel = nullptr;
    QLabel* m_planTitle = nullptr;
    QPushButton* m_bannerDownload = nullptr;
    QToolButton* m_bannerDismiss = nullptr;
    QWidget* m_plans = nullptr;
    QWidget* m_planCard = nullptr;
    // A layout, not a widget: rows added to it become children of the widget that carries it, and
    // that widget deletes them.
    QVBoxLayout* m_planRows = nullptr;
    QWidget* m_active = nullptr;
    PremiumSectionHeader* m_activeHeader = nullptr;
    QLabel* m_activeSubtitle = nullptr;
    DownloadCardListModel* m_activeCards = nullptr;
    DownloadCardListView* m_activeList = nullptr;
    DownloadCardController* m_activeController = nullptr;
    RecentActivityCard* m_recent = nullptr;
};
