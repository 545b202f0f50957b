/*
 * Shows the state of full disk access as a tinted card and offers the ways to grant it.
 * FdaStatusLook turns a status into colour, symbol and text keys; the banner builds its widgets
 * once, and showStatus() then only swaps texts and visibility. Buttons call into the model, and
 * the model's signals lead back to showStatus(). Show and hide events tell the model when the
 * banner appears and disappears, and a return to the application is passed on only while the
 * banner is visible.
 */
#include "Onboarding/FdaStatusBanner.h"

#include "Onboarding/FdaDragGuide.h"
#include "Onboarding/FdaStatusModel.h"
#include "Onboarding/OnboardingKit.h"
#include "Shell/Kit/AdaptiveButtonRow.h"
#include "Shell/Kit/BusySpinner.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/PremiumStatusBadge.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Support/L10n/L10n.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// The one source of the status colour: the looks, the banner's live tint and its background all
// come here. Undetermined leaves the switch and gets the yellow below.
QColor FdaStatusLook::tintOf(FullDiskAccessStatus status)
{
    switch (status) {
    case FullDiskAccessStatus::granted: return KitStyle::green();
    case FullDiskAccessStatus::denied: return KitStyle::orange();
    case FullDiskAccessStatus::undetermined: break;
    }
    return QColor(255, 204, 0); // yellow
}

// The text keys are spelled out because they follow no common pattern: denied pairs
// "welcome.fda.denied" with "welcome.fda.body", while granted uses its label key plus ".body".
FdaStatusLook FdaStatusLook::banner(FullDiskAccessStatus status)
{
    switch (status) {
    case FullDiskAccessStatus::granted:
        return {tintOf(status), "lock.shield.fill"_sym, QStringLiteral("welcome.fda.granted"),
                QStringLiteral("welcome.fda.granted.body")};
    case FullDiskAccessStatus::denied:
        return {tintOf(status), "lock.open.trianglebadge.exclamationmark"_sym, QStringLiteral("welcome.fda.denied"),
                QStringLiteral("welcome.fda.body")};
    case FullDiskAccessStatus::undetermined: break;
    }
    return {tintOf(status), "questionmark.shield"_sym, QStringLiteral("welcome.fda.unknown"),
            QStringLiteral("welcome.fda.unknown.body")};
}

// Starts from the banner's look, so tint and symbol stay the same in both places and only the two
// text keys are replaced.
FdaStatusLook FdaStatusLook::accessPage(FullDiskAccessStatus status)
{
    FdaStatusLook look = banner(status);
    switch (status) {
    case FullDiskAccessStatus::granted: look.labelKey = QStringLiteral("onboarding.access.status.granted"); break;
    case FullDiskAccessStatus::denied: look.labelKey = QStringLiteral("onboarding.access.status.denied"); break;
    case FullDiskAccessStatus::undetermined: look.labelKey = QStringLiteral("onboarding.access.status.unknown"); break;
    }
    // The detail text must exist under the label's key plus ".detail", as in
    // "onboarding.access.status.granted.detail". The label key has to be set first.
    look.bodyKey = look.labelKey + QStringLiteral(".detail");
    return look;
}

namespace {

// The order matters: the constructor appends the badges in this order, and showStatus() pairs
// badge i with entry i.
constexpr FullDiskAccessStatus everyStatus[] = {FullDiskAccessStatus::granted, FullDiskAccessStatus::denied,
                                                FullDiskAccessStatus::undetermined};

} // namespace

FdaStatusBanner::FdaStatusBanner(FdaStatusModel& model, bool showGuide, QWidget* parent)
    : QWidget(parent), m_model(&model), m_showGuide(showGuide)
{
    // Reads the status at each call instead of keeping a colour, so the glyph, its plate and the
    // guide follow the model when they repaint. Without a model it falls back to the undetermined
    // colour.
    const auto tint = [this] {
        return FdaStatusLook::tintOf(m_model ? m_model->status() : FullDiskAccessStatus::undetermined);
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(13);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    // The symbol is a placeholder until showStatus() sets the real one at the end of the
    // constructor.
    m_symbol = new OnboardingGlyph("questionmark.shield"_sym, 20, QSize(40, 40), tint, this);
    m_symbol->setPlate(OnboardingGlyph::Plate::roundedSquare, [tint] { return withOpacity(tint(), 0.11); }, 12);
    header->addWidget(m_symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    texts->addWidget(new OnboardingLabel(L10n::tr(QStringLiteral("welcome.fda.title")), KitStyle::calloutPointSize,
                                         QFont::DemiBold));
    m_body = new OnboardingLabel(QString(), KitStyle::captionPointSize, QFont::Normal, true,
                                 OnboardingLabel::Tone::secondary);
    texts->addWidget(m_body);
    header->addLayout(texts, 1);
    // All three badges are created up front, and showStatus() leaves just the one for the current
    // status visible.
    for (FullDiskAccessStatus status : everyStatus) {
        const FdaStatusLook look = FdaStatusLook::banner(status);
        auto* badge = new PremiumStatusBadge(L10n::tr(look.labelKey), look.symbol, look.tint, std::nullopt, this);
        m_badges.append(badge);
        header->addWidget(badge, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    // Holds what is of use only while access is not granted: guide, buttons and checking row.
    // Hiding this one widget removes them together.
    m_missing = new QWidget(this);
    auto* missing = new QVBoxLayout(m_missing);
    missing->setContentsMargins(0, 0, 0, 0);
    missing->setSpacing(13);
    if (showGuide) {
        m_guide = new FdaDragGuide(FdaDragGuide::Style::banner(), tint, m_missing);
        missing->addWidget(m_guide);
    }
    m_buttonRow = new AdaptiveButtonRow(8, m_missing);
    m_open = new QPushButton(L10n::tr(QStringLiteral("welcome.fda.button")));
    m_open->setDefault(true);
    m_relaunch = new QPushButton(L10n::tr(QStringLiteral("welcome.fda.relaunch")));
    m_relaunch->setToolTip(L10n::tr(QStringLiteral("welcome.fda.relaunch.hint")));
    m_recheck = new QPushButton(L10n::tr(QStringLiteral("welcome.fda.recheck")));
    for (QPushButton* button : {m_open, m_relaunch, m_recheck}) {
        // An auto-default button takes over the default role in a dialog when it gets the focus.
        // Turning that off leaves the role with m_open.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        m_buttonRow->addWidget(button);
    }
    missing->addWidget(m_buttonRow);

    m_checkingRow = new QWidget(m_missing);
    auto* checking = new QHBoxLayout(m_checkingRow);
    checking->setContentsMargins(0, 0, 0, 0);
    checking->setSpacing(7);
    checking->addWidget(new BusySpinner(16, m_checkingRow));
    auto* checkingText =
        new OnboardingLabel(L10n::tr(QStringLiteral("welcome.fda.checking")), KitStyle::captionPointSize, QFont::Normal,
                            false, OnboardingLabel::Tone::secondary);
    checking->addWidget(checkingText);
    checking->addStretch(1);
    // The row has no text of its own, so it borrows the label's for assistive technology.
    m_checkingRow->setAccessibleName(checkingText->text());
    missing->addWidget(m_checkingRow);
    column->addWidget(m_missing);

    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->openSystemSettings();
    });
    connect(m_relaunch, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->relaunch();
    });
    connect(m_recheck, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->refresh();
    });
    // Both signals lead to the same slot, which reads the whole state afresh, so it does not
    // matter which arrives first.
    connect(&model, &FdaStatusModel::statusChanged, this, &FdaStatusBanner::showStatus);
    connect(&model, &FdaStatusModel::didOpenSettingsChanged, this, &FdaStatusBanner::showStatus);
    // Catches the user's return from another application, such as the system settings. The banner
    // as context object ends the connection when it is destroyed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_model && isVisible())
            m_model->applicationBecameActive();
    });
    // Fills the body text, which is empty until now, and settles the visibility of badges and
    // buttons, since the signals report later changes only.
    showStatus();
}

// Needed besides hideEvent(), because that override is no longer reached once the base destructor
// runs. A banner hidden first and then destroyed calls disappear() twice, and one never shown
// calls it without appear(), so the model has to accept both.
FdaStatusBanner::~FdaStatusBanner()
{
    if (m_model)
        m_model->disappear();
}

QList<QPushButton*> FdaStatusBanner::visibleButtons() const
{
    QList<QPushButton*> shown;
    for (QPushButton* button : {m_open, m_relaunch, m_recheck}) {
        // A button that was explicitly shown does not count as hidden when only its parent is, so
        // the parent is tested too. Once access is granted the list is empty.
        if (!button->isHidden() && !m_missing->isHidden())
            shown.append(button);
    }
    return shown;
}

bool FdaStatusBanner::isCheckingRowShown() const
{
    return !m_missing->isHidden() && !m_checkingRow->isHidden();
}

// Brings every changing part in line with the model and can be called at any time. If access is
// denied and the settings have not been opened, the missing part shows without the relaunch button
// and the checking row; opening the settings adds both.
void FdaStatusBanner::showStatus()
{
    if (!m_model)
        return;
    const FullDiskAccessStatus status = m_model->status();
    const FdaStatusLook look = FdaStatusLook::banner(status);
    m_symbol->setSymbol(look.symbol);
    m_body->setText(L10n::tr(look.bodyKey));
    for (qsizetype i = 0; i < m_badges.size(); ++i)
        m_badges[i]->setVisible(everyStatus[i] == status);
    const bool opened = m_model->didOpenSettings();
    m_missing->setVisible(status != FullDiskAccessStatus::granted);
    m_relaunch->setVisible(opened);
    m_checkingRow->setVisible(opened);
    // Comes after the relaunch button's visibility is set, so the row is arranged for the buttons
    // that now show.
    m_buttonRow->rearrange();
    // The background tint is painted by the banner itself and depends on the status, so it needs a
    // repaint of its own.
    update();
}

void FdaStatusBanner::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    const SurfaceStyle surface = SurfaceStyle::card(environment);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(shape, surface.fill);
    const QColor tint = FdaStatusLook::tintOf(m_model ? m_model->status() : FullDiskAccessStatus::undetermined);
    // A thin layer of the status colour over the card's normal fill; the border follows last so
    // that the tint does not cover it.
    painter.fillPath(shape, withOpacity(tint, 0.055));
    painter.setPen(QPen(surface.border, 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
}

void FdaStatusBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. They are left out here and in hideEvent(), so the model hears only of showing and
    // hiding done by the application.
    if (m_model && !event->spontaneous())
        m_model->appear();
}

void FdaStatusBanner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_model && !event->spontaneous())
        m_model->disappear();
}
