/*
 * Drives the setup sheet from one current step, m_step, and the furthest step reached, m_furthest.
 * The rail, Back, Next, the Return key and the access page's signals all lead to go(), except that
 * Next on the last step calls onFinish. go() has setStep store the step and tell the rail and
 * footer, then buildPage creates the page for it. buildPage first completes a slide still under
 * way, so one slide runs at a time. No page exists until the first show, which restores the stored
 * position and builds one.
 */
#include "Onboarding/InitialSetupView.h"

#include "Onboarding/FdaStatusModel.h"
#include "Onboarding/SetupAccessPage.h"
#include "Onboarding/SetupDestinationPage.h"
#include "Onboarding/SetupPreferencesPage.h"
#include "Onboarding/SetupRail.h"
#include "Onboarding/SetupReadyPage.h"
#include "Platform/ReduceMotion.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The slide lasts about as long as the spring it stands for (response 0.42 s) takes to settle.
constexpr int setupSlideMilliseconds = 420;

// The strip under the page: a divider along its top edge.
class SetupFooter : public QWidget
{
public:
    explicit SetupFooter(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Asked at every paint, so the divider takes the appearance in force at that moment.
        const bool dark = KitEnvironment::of(this).isDark();
        painter.fillRect(QRectF(0, 0, width(), 1), KitStyle::tertiaryLabel(dark));
    }
};

// The area the pages live in: the pages are positioned by hand, so that they can slide.
class SetupPageArea : public QWidget
{
public:
    SetupPageArea(std::function<void()> resized, QWidget* parent) : QWidget(parent), m_resized(std::move(resized))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    // No layout manages the pages, so the owner's callback has to pass the new size on to the
    // current one.
    void resizeEvent(QResizeEvent*) override { m_resized(); }

private:
    std::function<void()> m_resized;
};

} // namespace

// Builds only the frame: the rail, an empty page area and the footer. m_scroll stays null until
// restorePosition builds a page, which the resize callback below allows for. updateFooter comes
// last because it needs both buttons.
InitialSetupView::InitialSetupView(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    setFixedSize(sheetSize);
    setObjectName(QStringLiteral("initialSetup"));
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    auto* railHost = new QWidget(this);
    auto* railLayout = new QVBoxLayout(railHost);
    railLayout->setContentsMargins(12, 12, 12, 12);
    m_rail = new SetupRail(m_step, m_furthest, [this](SetupStep step) { go(step); }, m_inputs.settings, railHost);
    m_rail->setFixedWidth(272);
    railLayout->addWidget(m_rail);
    columns->addWidget(railHost);

    auto* main = new QVBoxLayout();
    main->setSpacing(0);
    m_pageArea = new SetupPageArea(
        [this] {
            // During a slide the animation owns the page's position, and setting the geometry here
            // would make it jump. finishAnimation fits the page to the area's size when the slide
            // ends.
            if (m_scroll && !isAnimating())
                m_scroll->setGeometry(m_pageArea->rect());
        },
        this);
    main->addWidget(m_pageArea, 1);

    auto* footer = new SetupFooter(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(36, 16, 36, 16);
    footerRow->setSpacing(10);
    footerRow->addStretch(1);
    footerRow->addSpacing(12);
    m_back = new QPushButton(L10n::tr(QStringLiteral("welcome.cta.back")), footer);
    // A focused auto-default button takes Return for itself. Without the property the key travels
    // up to keyPressEvent, so Return gives Next even with the focus on Back.
    m_back->setAutoDefault(false);
    m_back->setMinimumHeight(30);
    m_back->setStyleSheet(QStringLiteral("QPushButton { padding: 0 14px; }"));
    m_next = new QPushButton(footer);
    m_next->setAutoDefault(false);
    m_next->setDefault(true);
    m_next->setMinimumHeight(30);
    m_next->setStyleSheet(QStringLiteral("QPushButton { padding: 0 16px; }"));
    // The symbol follows the text.
    m_next->setLayoutDirection(Qt::RightToLeft);
    footerRow->addWidget(m_back);
    footerRow->addWidget(m_next);
    main->addWidget(footer);
    columns->addLayout(main, 1);

    connect(m_back, &QPushButton::clicked, this, &InitialSetupView::goBack);
    connect(m_next, &QPushButton::clicked, this, &InitialSetupView::advance);
    updateFooter();
}

InitialSetupView::~InitialSetupView()
{
    // The slide is stopped while the pages and effects it moves still exist.
    if (m_animation)
        m_animation->stop();
    // The pages go before the status model their owner may delete next.
    delete m_leaving.data();
    // The pointer is null when the view was never shown, and deleting null does nothing.
    delete m_scroll.data();
}

bool InitialSetupView::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void InitialSetupView::showEvent(QShowEvent* event)
{
    // The page is built before the base class sees the event, so the sheet does not come up empty.
    // Later shows keep the current step and page.
    if (!m_restored)
        restorePosition();
    QWidget::showEvent(event);
}

void InitialSetupView::keyPressEvent(QKeyEvent* event)
{
    // Return gives Next (Finish on the last step) wherever the focus is.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_next->isEnabled()) {
        m_next->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InitialSetupView::restorePosition()
{
    // The method is public, so it keeps its own guard besides the one in showEvent.
    if (m_restored)
        return;
    m_restored = true;
    AppSettings& settings = m_inputs.settings;
    // The stored values are read before setStep and setIsInitialSetupInProgress below overwrite
    // them; after that they would no longer tell how the last run ended.
    const SetupPosition position =
        restoreSetupPosition(settings.interruptedSetupStep(), settings.isInitialSetupInProgress(),
                             m_inputs.access.status(), settings.hasCompletedInitialSetup());
    // Set before setStep, which only ever raises it: with destination as the step and ready as the
    // furthest, ready is kept.
    m_furthest = position.furthest;
    // When the step is the one the view began with, nothing needs storing; only the rail has to
    // learn the furthest step.
    if (position.step != m_step)
        setStep(position.step, false);
    else
        m_rail->setSteps(m_step, m_furthest);
    settings.setIsInitialSetupInProgress(true);
    buildPage(false);
    updateFooter();
    m_next->setFocus(Qt::OtherFocusReason);
}

void InitialSetupView::go(SetupStep target)
{
    // Going on would rebuild the page and lose whatever state its widgets hold.
    if (target == m_step)
        return;
    // buildPage reads the direction for the slide, so it is settled first. Steps compare by their
    // raw numbers: a higher target means forward.
    m_movesForward = SetupSteps::raw(target) > SetupSteps::raw(m_step);
    // Without a motion source the slide is allowed. A sheet that is not visible swaps its pages at
    // once.
    const bool animate = !(m_inputs.reduceMotion && m_inputs.reduceMotion->reduceMotion()) && isVisible();
    // setStep has to come before buildPage, which takes the page to build from m_step.
    setStep(target, animate);
    buildPage(animate);
}

void InitialSetupView::advance()
{
    if (const std::optional<SetupStep> next = SetupSteps::next(m_step)) {
        go(*next);
        return;
    }
    // The last step has no successor, so the step stays as it is and the caller decides what
    // follows. With an empty onFinish the press does nothing.
    if (m_inputs.onFinish)
        m_inputs.onFinish();
}

void InitialSetupView::goBack()
{
    // The first step has no predecessor, so the call does nothing there.
    if (const std::optional<SetupStep> previous = SetupSteps::previous(m_step))
        go(*previous);
}

void InitialSetupView::setStep(SetupStep step, bool animated)
{
    m_step = step;
    m_inputs.settings.setInterruptedSetupStep(SetupSteps::raw(step));
    // Going back does not lower the furthest step: from ready back to destination, m_step changes
    // and m_furthest stays ready.
    if (SetupSteps::raw(step) > SetupSteps::raw(m_furthest))
        m_furthest = step;
    m_rail->setSteps(m_step, m_furthest, animated);
    updateFooter();
}

// Returns the page without a parent; adding it to the column in buildPage gives it one. The access
// page gets the status model itself, while the destination and ready pages get the status as it is
// when they are built, so a later change reaches them only through a new page.
QWidget* InitialSetupView::makePage(SetupStep step)
{
    AppSettings& settings = m_inputs.settings;
    switch (step) {
    case SetupStep::access: {
        auto* page = new SetupAccessPage(m_inputs.access, settings, m_inputs.scheduler);
        connect(page, &SetupAccessPage::chooseFolderInstead, this, [this] { go(SetupStep::destination); });
        // A late continuation, after the user has moved on, changes nothing.
        connect(page, &SetupAccessPage::continueAfterGrant, this, [this] {
            if (m_step == SetupStep::access)
                go(SetupStep::destination);
        });
        return page;
    }
    case SetupStep::destination:
        return new SetupDestinationPage(settings, m_inputs.access.status(),
                                        {m_inputs.chooseCustomDownloadDirectory, m_inputs.resetCustomDownloadDirectory},
                                        m_inputs.home);
    case SetupStep::experience: return new SetupPreferencesPage(settings, m_inputs.relauncher, m_inputs.launchLanguage);
    case SetupStep::ready:
        return new SetupReadyPage(m_inputs.access.status(), settings.customDownloadDirectoryPath(), settings);
    }
    // For a value that none of the cases names: buildPage uses the result without a null check.
    return new QWidget();
}

// Puts a slide into its end state at once. It runs when the group finishes by itself and at the
// start of every buildPage, so a step change in mid-slide does not leave the older page behind.
// Each part checks its pointer, since there may be no slide or no page yet.
void InitialSetupView::finishAnimation()
{
    if (m_animation) {
        m_animation->stop();
        // This may be running inside the group's own finished signal, so the group must not be
        // deleted on the spot.
        m_animation->deleteLater();
        m_animation = nullptr;
    }
    if (m_leaving) {
        m_leaving->hide();
        m_leaving->deleteLater();
        m_leaving = nullptr;
    }
    if (m_scroll) {
        // Removing the effect also deletes it, so the group that animates its opacity has to be
        // stopped first, as above. The page then paints directly again.
        m_scroll->setGraphicsEffect(nullptr);
        m_scroll->setGeometry(m_pageArea->rect());
    }
}

void InitialSetupView::buildPage(bool animate)
{
    // Must come first: it brings the current page to rest and frees m_leaving for that page, which
    // may be the next to go out.
    finishAnimation();
    QPointer<QScrollArea> leaving = m_scroll;

    auto* scroll = new QScrollArea(m_pageArea);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(36, 34, 36, 18);
    column->setSpacing(22);
    column->addWidget(new SetupPageHeader(m_step, m_inputs.settings, content));
    QWidget* page = makePage(m_step);
    column->addWidget(page);
    column->addStretch(1);
    scroll->setWidget(content);
    m_page = page;
    m_scroll = scroll;

    // Next stays the sheet's default button whatever the page asks for.
    for (QPushButton* button : page->findChildren<QPushButton*>())
        button->setDefault(false);
    // The flag has been set since the constructor; clearing it first makes the next call a real
    // change.
    m_next->setDefault(false);
    m_next->setDefault(true);

    // Tab order: the rail's rows, the page's controls, Back, Next.
    scroll->setFocusPolicy(Qt::NoFocus);
    QList<QWidget*> focusable;
    // The focus chain is a ring through the whole window, so the walk ends when it is back at the
    // content. The widgets are collected before any setTabOrder call, because each call rewires
    // the chain being walked.
    for (QWidget* widget = content->nextInFocusChain(); widget && widget != content;
         widget = widget->nextInFocusChain()) {
        if (content->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus))
            focusable << widget;
    }
    // The rail must have at least one row here, as last() needs an element.
    QWidget* last = m_rail->rows().last();
    // Each control is linked after the one before it. With controls A and B the order becomes last
    // row, A, B, Back, Next; with none, the last row leads straight to Back.
    for (QWidget* widget : focusable) {
        QWidget::setTabOrder(last, widget);
        last = widget;
    }
    QWidget::setTabOrder(last, m_back);
    QWidget::setTabOrder(m_back, m_next);

    const QRect area = m_pageArea->rect();
    // The first page has nothing to replace, so it too is put in place without a slide.
    if (!animate || !leaving) {
        if (leaving) {
            leaving->hide();
            // The step change may have come from a signal of a widget on this very page, so the
            // page has to live until that call has returned.
            leaving->deleteLater();
        }
        scroll->setGeometry(area);
        // A child added to a parent already on screen stays hidden until it is shown.
        scroll->show();
        return;
    }

    m_leaving = leaving;
    // Forward, the new page starts at x = 22 and moves left to 0; backward, it starts at -22 and
    // moves right.
    const int offset = m_movesForward ? slideDistance : -slideDistance;
    // The offset and the zero opacity are set before show(), or the page could flash at its
    // starting place fully opaque.
    scroll->setGeometry(area.translated(offset, 0));
    auto* incomingFade = new QGraphicsOpacityEffect(scroll);
    incomingFade->setOpacity(0);
    scroll->setGraphicsEffect(incomingFade);
    scroll->show();
    auto* outgoingFade = new QGraphicsOpacityEffect(leaving);
    outgoingFade->setOpacity(1);
    leaving->setGraphicsEffect(outgoingFade);
    // The old page still lies in the area while it fades, and a click must not press a button of a
    // step already left.
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* group = new QParallelAnimationGroup(this);
    auto* slide = new QPropertyAnimation(scroll, "pos", group);
    slide->setStartValue(area.topLeft() + QPoint(offset, 0));
    slide->setEndValue(area.topLeft());
    slide->setDuration(setupSlideMilliseconds);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    auto* fadeIn = new QPropertyAnimation(incomingFade, "opacity", group);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeIn->setDuration(setupSlideMilliseconds);
    fadeIn->setEasingCurve(QEasingCurve::OutCubic);
    auto* fadeOut = new QPropertyAnimation(outgoingFade, "opacity", group);
    fadeOut->setStartValue(1.0);
    fadeOut->setEndValue(0.0);
    // Half the slide's time, 210 of 420 ms: the old page is gone while the new one is still
    // settling.
    fadeOut->setDuration(setupSlideMilliseconds / 2);
    group->addAnimation(slide);
    group->addAnimation(fadeIn);
    group->addAnimation(fadeOut);
    m_animation = group;
    // The signal comes when the group reaches its end, not when it is stopped early, so the stop()
    // in finishAnimation does not call it again.
    connect(group, &QAbstractAnimation::finished, this, &InitialSetupView::finishAnimation);
    group->start();
}

void InitialSetupView::updateFooter()
{
    // The access step is the first, so there is nothing to go back to.
    m_back->setVisible(m_step != SetupStep::access);
    const bool last = m_step == SetupStep::ready;
    m_next->setText(L10n::tr(last ? QStringLiteral("onboarding.setup.finish") : QStringLiteral("welcome.cta.next")));
    // The icon is drawn in the button's text colour, so that symbol and label match.
    const QColor ink = m_next->palette().color(QPalette::ButtonText);
    m_next->setIcon(SymbolCatalog::icon(last ? "checkmark"_sym : "arrow.right"_sym, ink));
}
