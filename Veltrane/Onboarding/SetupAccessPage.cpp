/*
 * Builds a two-column page and keeps it in step with a status model it shares with the rest of the
 * flow. Changes arrive through the model's signals and the page's own show event. They end in
 * statusChanged(), which decides whether to go on by itself, or in showStatus(), which only copies
 * the model's state into the widgets. m_sawMissing remembers that access was absent, and
 * m_continuation holds the token of a waiting step. The model hears appear() when the page is
 * shown, and disappear() when it is hidden or destroyed.
 */
#include "Onboarding/SetupAccessPage.h"

#include "Onboarding/FdaDragGuide.h"
#include "Onboarding/FdaStatusBanner.h"
#include "Onboarding/FdaStatusModel.h"
#include "Onboarding/OnboardingKit.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/AdaptiveButtonRow.h"
#include "Shell/Kit/BusySpinner.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Support/Async/Scheduler.h"
#include "Support/L10n/L10n.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// A row of a small progress indicator and a text, read as one element.
QWidget* accessProgressRow(const QString& text, double pointSize, QFont::Weight weight, int spacing, bool centred,
                           QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Equal stretches on both sides hold the indicator and the text together in the middle.
    // Without centring, the label takes the free width instead.
    if (centred)
        layout->addStretch(1);
    layout->addWidget(new BusySpinner(16, row));
    auto* label = new OnboardingLabel(text, pointSize, weight, !centred, OnboardingLabel::Tone::secondary);
    layout->addWidget(label, centred ? 0 : 1);
    if (centred)
        layout->addStretch(1);
    row->setAccessibleName(text);
    return row;
}

} // namespace

// Creates the widgets of both outcomes, missing and granted, at once. showStatus() then only
// switches their visibility, so a change of status needs no new widgets.
SetupAccessPage::SetupAccessPage(FdaStatusModel& status, AppSettings& settings, Async::Scheduler& scheduler,
                                 QWidget* parent)
    : QWidget(parent), m_model(&status), m_settings(settings), m_scheduler(scheduler)
{
    // Asks the model on each call instead of keeping a colour, so a caller gets the tint of the
    // status at that moment. If the model is gone, the tint is that of undetermined.
    const auto statusTint = [this] {
        return FdaStatusLook::tintOf(m_model ? m_model->status() : FullDiskAccessStatus::undetermined);
    };
    const Onboarding::ColorSource accent = Onboarding::themeAccent(settings);

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(18);

    // Left column.
    auto* left = new QVBoxLayout();
    left->setSpacing(16);
    m_statusCard = new OnboardingCard(16, statusTint, false, this);
    auto* statusRow = new QHBoxLayout(m_statusCard);
    statusRow->setContentsMargins(16, 16, 16, 16);
    statusRow->setSpacing(12);
    m_statusSymbol = new OnboardingGlyph("questionmark.shield"_sym, 19, QSize(40, 40), statusTint, m_statusCard);
    m_statusSymbol->setPlate(OnboardingGlyph::Plate::circle, [statusTint] { return withOpacity(statusTint(), 0.14); });
    statusRow->addWidget(m_statusSymbol, 0, Qt::AlignTop);
    auto* statusTexts = new QVBoxLayout();
    statusTexts->setSpacing(3);
    m_statusTitle = new OnboardingLabel(QString(), 14, QFont::DemiBold, true);
    m_statusDetail = new OnboardingLabel(QString(), 12, QFont::Normal, true, OnboardingLabel::Tone::secondary);
    statusTexts->addWidget(m_statusTitle);
    statusTexts->addWidget(m_statusDetail);
    statusRow->addLayout(statusTexts, 1);
    left->addWidget(m_statusCard);

    // Holds everything that is of use only without access, so that one setVisible() hides it all.
    m_missing = new QWidget(this);
    auto* missing = new QVBoxLayout(m_missing);
    missing->setContentsMargins(0, 0, 0, 0);
    missing->setSpacing(16);
    auto* actions = new QVBoxLayout();
    actions->setSpacing(10);
    m_open = new QPushButton(SymbolCatalog::icon("gearshape"_sym, Qt::white),
                             L10n::tr(QStringLiteral("welcome.fda.button")), m_missing);
    m_open->setDefault(true);
    m_open->setAutoDefault(false);
    m_open->setMinimumHeight(32);
    actions->addWidget(m_open, 0, Qt::AlignLeft);
    m_buttonRow = new AdaptiveButtonRow(8, m_missing);
    m_checkAgain = new QPushButton(L10n::tr(QStringLiteral("onboarding.access.check_again")));
    m_relaunch = new QPushButton(L10n::tr(QStringLiteral("welcome.fda.relaunch")));
    m_relaunch->setToolTip(L10n::tr(QStringLiteral("welcome.fda.relaunch.hint")));
    // An auto-default button takes over the default role in a dialog when it gets the focus.
    // Turning that off leaves the role with m_open.
    for (QPushButton* button : {m_checkAgain, m_relaunch}) {
        button->setAutoDefault(false);
        m_buttonRow->addWidget(button);
    }
    actions->addWidget(m_buttonRow);
    missing->addLayout(actions);
    m_checkingRow = accessProgressRow(L10n::tr(QStringLiteral("welcome.fda.checking")), KitStyle::captionPointSize,
                                      QFont::Normal, 8, false, m_missing);
    missing->addWidget(m_checkingRow);
    // The stretch pushes the folder alternative to the bottom of the column, away from the
    // buttons.
    missing->addStretch(1);

    auto* alternative = new QHBoxLayout();
    alternative->setSpacing(10);
    alternative->addWidget(new OnboardingGlyph("folder.badge.plus"_sym, 14, QSize(20, 18), nullptr, m_missing), 0,
                           Qt::AlignTop);
    auto* alternativeTexts = new QVBoxLayout();
    alternativeTexts->setSpacing(4);
    alternativeTexts->addWidget(new OnboardingLabel(L10n::tr(QStringLiteral("onboarding.access.alternative.title")),
                                                    12.5, QFont::DemiBold, true));
    alternativeTexts->addWidget(new OnboardingLabel(L10n::tr(QStringLiteral("onboarding.access.alternative.detail")),
                                                    12, QFont::Normal, true, OnboardingLabel::Tone::secondary));
    m_alternative = new ThemedLinkButton(L10n::tr(QStringLiteral("onboarding.access.alternative.action")), m_missing);
    QFont linkFont = m_alternative->font();
    linkFont.setPointSizeF(12);
    linkFont.setWeight(QFont::Medium);
    m_alternative->setFont(linkFont);
    m_alternative->setFocusPolicy(Qt::StrongFocus);
    alternativeTexts->addWidget(m_alternative, 0, Qt::AlignLeft);
    alternative->addLayout(alternativeTexts, 1);
    missing->addLayout(alternative);
    left->addWidget(m_missing, 1);
    // While m_missing is shown, its stretch of 1 takes the free height. Once it is hidden, this
    // spacer takes it and the status card stays at the top.
    left->addStretch(0);
    columns->addLayout(left, 1);

    // Right column, 300 wide.
    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    m_guideCard = new OnboardingCard(16, std::nullopt, false, this);
    auto* guideLayout = new QVBoxLayout(m_guideCard);
    guideLayout->setContentsMargins(16, 16, 16, 16);
    guideLayout->addWidget(new FdaDragGuide(FdaDragGuide::Style::accessPage(), accent, m_guideCard));
    right->addWidget(m_guideCard);

    m_grantedCard = new OnboardingCard(16, Onboarding::fixedColor(KitStyle::green()), false, this);
    m_grantedCard->setMinimumHeight(230);
    auto* granted = new QVBoxLayout(m_grantedCard);
    granted->setContentsMargins(22, 22, 22, 22);
    granted->setSpacing(12);
    granted->addStretch(1);
    granted->addWidget(new OnboardingGlyph("checkmark.seal.fill"_sym, 46, QSize(52, 52),
                                           Onboarding::fixedColor(KitStyle::green()), m_grantedCard),
                       0, Qt::AlignHCenter);
    auto* grantedTitle =
        new OnboardingLabel(L10n::tr(QStringLiteral("onboarding.access.granted.title")), 15, QFont::DemiBold, true);
    grantedTitle->setAlignment(Qt::AlignHCenter);
    granted->addWidget(grantedTitle);
    auto* grantedDetail = new OnboardingLabel(L10n::tr(QStringLiteral("onboarding.access.granted.detail")), 12,
                                              QFont::Normal, true, OnboardingLabel::Tone::secondary);
    grantedDetail->setAlignment(Qt::AlignHCenter);
    granted->addWidget(grantedDetail);
    m_continuingRow = accessProgressRow(L10n::tr(QStringLiteral("onboarding.access.granted.continuing")), 11.5,
                                        QFont::Medium, 6, true, m_grantedCard);
    granted->addWidget(m_continuingRow);
    granted->addStretch(1);
    right->addWidget(m_grantedCard);
    right->addStretch(1);
    auto* rightHost = new QWidget(this);
    rightHost->setFixedWidth(300);
    // The two cards were created with the page as parent; setLayout() moves them under rightHost,
    // which fixes their width.
    rightHost->setLayout(right);
    // No alignment: an aligned item would get the height of its size hint, not the height its
    // wrapped texts need at 300 wide.
    columns->addWidget(rightHost);

    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->openSystemSettings();
    });
    connect(m_checkAgain, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->refresh();
    });
    connect(m_relaunch, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->relaunch();
    });
    connect(m_alternative, &QAbstractButton::clicked, this, &SetupAccessPage::chooseFolderInstead);
    connect(&status, &FdaStatusModel::statusChanged, this, &SetupAccessPage::statusChanged);
    // Goes to showStatus() and not to statusChanged(), so that opening the settings cannot cancel
    // or restart a running wait.
    connect(&status, &FdaStatusModel::didOpenSettingsChanged, this, &SetupAccessPage::showStatus);
    connect(&settings, &AppSettings::selectedThemeChanged, this, [this] { update(); });
    // Access is granted in another application, so the return to this one is the moment to tell
    // the model. A hidden page stays silent.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_model && isVisible())
            m_model->applicationBecameActive();
    });
    // Each call puts its second widget after its first, so the three calls together make one
    // chain. Tab skips the relaunch button while it is hidden.
    setTabOrder(m_open, m_checkAgain);
    setTabOrder(m_checkAgain, m_relaunch);
    setTabOrder(m_relaunch, m_alternative);
    // Must stay last: it uses the widget pointers assigned above, which have no value before that.
    showStatus();
}

// The scheduled callback captures this, so it has to be cancelled before the page goes. The hide
// event handler does not run for a page destroyed while visible, hence disappear() here too; after
// an earlier hide, the model gets it a second time.
SetupAccessPage::~SetupAccessPage()
{
    cancelContinuation();
    if (m_model)
        m_model->disappear();
}

bool SetupAccessPage::isGrantedCardShown() const
{
    // isHidden() reads the card's own flag, so the answer also holds while the page itself is not
    // on screen, where isVisible() would be false.
    return !m_grantedCard->isHidden();
}

bool SetupAccessPage::isContinuingRowShown() const
{
    // The row's flag follows m_sawMissing and is on during missing access too, when the card
    // around it is hidden. Both have to be checked.
    return isGrantedCardShown() && !m_continuingRow->isHidden();
}

void SetupAccessPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a window is restored. The
    // page was not opened anew then.
    if (event->spontaneous() || !m_model)
        return;
    // Noted before appear(), so that a grant first noticed during that call still counts as a
    // change from missing to granted.
    if (m_model->status() != FullDiskAccessStatus::granted)
        m_sawMissing = true;
    m_model->appear();
    // Called directly because the model need not signal when the status is the same as before.
    // This also starts the wait again if the page was hidden in the middle of it, since
    // m_sawMissing is still set.
    statusChanged();
}

void SetupAccessPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    cancelContinuation();
    if (m_model)
        m_model->disappear();
    showStatus();
}

// A status other than granted is remembered; granted after that, on a visible page, starts the
// wait; granted from the outset only redraws. Example: with a grant at 0 ms the page goes on at
// 1400 ms, but if access is lost at 1000 ms the wait is dropped, and the next grant waits the full
// 1400 ms again.
void SetupAccessPage::statusChanged()
{
    cancelContinuation();
    if (m_model) {
        if (m_model->status() != FullDiskAccessStatus::granted) {
            m_sawMissing = true;
        } else if (m_sawMissing && isVisible()) {
            const Async::CancellationToken token;
            // Keeps the token so that cancelContinuation() can reach the scheduled call. A set
            // value also means that a step is pending.
            m_continuation = token;
            m_scheduler.schedule(continueDelay, token, [this] {
                // The state is settled before the signal goes out, so receivers find nothing
                // pending. With m_sawMissing cleared, another granted signal does not go on a
                // second time; only a new loss of access arms it again.
                m_continuation.reset();
                m_sawMissing = false;
                showStatus();
                Q_EMIT continueAfterGrant();
            });
        }
    }
    showStatus();
}

void SetupAccessPage::cancelContinuation()
{
    // Does nothing when no step is waiting, so callers need not check first.
    if (m_continuation)
        m_continuation->cancel();
    m_continuation.reset();
}

void SetupAccessPage::showStatus()
{
    if (!m_model)
        return;
    const FullDiskAccessStatus status = m_model->status();
    const FdaStatusLook look = FdaStatusLook::accessPage(status);
    m_statusSymbol->setSymbol(look.symbol);
    m_statusTitle->setText(L10n::tr(look.labelKey));
    m_statusDetail->setText(L10n::tr(look.bodyKey));
    // The symbol in the label colour of the scheme shown now.
    m_open->setIcon(SymbolCatalog::icon("gearshape"_sym, KitEnvironment::of(this).primary()));
    const bool missing = status != FullDiskAccessStatus::granted;
    const bool opened = m_model->didOpenSettings();
    m_missing->setVisible(missing);
    // After the settings were opened, relaunching is offered and the progress row appears. Both
    // sit inside m_missing, so a grant hides them whatever their own flags say.
    m_relaunch->setVisible(opened);
    m_checkingRow->setVisible(opened);
    // Comes after the relaunch button's visibility is set, because that changes which buttons the
    // row has to place.
    m_buttonRow->rearrange();
    m_guideCard->setVisible(missing);
    m_grantedCard->setVisible(!missing);
    m_continuingRow->setVisible(m_sawMissing);
    update();
}
