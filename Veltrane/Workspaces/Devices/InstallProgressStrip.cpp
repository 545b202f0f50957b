/*
 * Shows the progress of a device install as a strip with a leading indicator, title, status and
 * one trailing control. The model's progress kind drives the display: refresh sorts it into a
 * group that picks the control, and separately picks ring, spinner or symbol. The strip reads the
 * model but does not subscribe to it here, so refresh has to be called when progress changes;
 * theme changes arrive through a signal. Button clicks go back to the model and alter nothing in
 * the strip directly. The model and settings are held by reference and must outlive the strip.
 */
#include "Workspaces/Devices/InstallProgressStrip.h"

#include "Platform/ReduceMotion.h"
#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/BusySpinner.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Devices/DeviceTones.h"
#include "Workspaces/Devices/ProminentButtonStyle.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

double clampedStripFraction(double fraction)
{
    return std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
}

} // namespace

namespace InstallStrip {

// Decides what the user may do: cancel, only wait, or dismiss. The switch has no default, so
// compilers can warn when a new kind is not listed; the return after it covers values outside the
// enumerators.
Group group(InstallProgress::Kind kind)
{
    using Kind = InstallProgress::Kind;
    switch (kind) {
    case Kind::detectingDevices:
    case Kind::deviceFound:
    case Kind::preparing: return Group::cancellable;
    case Kind::erasing:
    case Kind::restoring:
    case Kind::verifying: return Group::critical;
    case Kind::completed:
    case Kind::failed:
    case Kind::noDeviceFound: return Group::ended;
    }
    return Group::ended;
}

// Rounds down so that 100 appears only once the fraction reaches 1: 0.996 gives 99.
int wholePercent(double fraction)
{
    return int(std::floor(clampedStripFraction(fraction) * 100));
}

} // namespace InstallStrip

// --- Ring ------------------------------------------------------------------------------------

InstallProgressRing::InstallProgressRing(QWidget* parent)
    : QWidget(parent), m_animation(new QVariantAnimation(this)), m_accent(KitStyle::blue())
{
    setFixedSize(30, 30);
    setObjectName(QStringLiteral("install-ring"));
    m_animation->setDuration(250);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step moves only the drawn fraction; the target, and so the text, stays put.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_drawn = value.toDouble();
        update();
    });
}

// Keeps two values: the target, which the text and accessible description use at once, and the
// drawn fraction, which the arc follows. Going from 0.25 to 0.5 with animation, the text reads 50
// immediately while the arc eases over 250 ms. A call during that easing stops it and starts again
// from where the arc stands, so the arc does not jump back.
void InstallProgressRing::setFraction(double fraction, bool animated)
{
    const double target = clampedStripFraction(fraction);
    m_animation->stop();
    m_target = target;
    // Has to follow the assignment above, since the description is computed from the target.
    setAccessibleDescription(accessibleValue());
    if (animated && m_drawn != target) {
        m_animation->setStartValue(m_drawn);
        m_animation->setEndValue(target);
        m_animation->start();
    } else {
        m_drawn = target;
    }
    update();
}

QString InstallProgressRing::centreText() const
{
    return QString::number(InstallStrip::wholePercent(m_target));
}

QString InstallProgressRing::accessibleValue() const
{
    return centreText() + u'%';
}

void InstallProgressRing::setAccent(const QColor& accent)
{
    m_accent = accent;
    update();
}

void InstallProgressRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitEnvironment environment = KitEnvironment::of(this);
    // The 4-pixel pen is centred on the outline, so an inset of 2 keeps the whole stroke inside
    // the widget.
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor faint = environment.secondary();
    faint.setAlphaF(0.18);
    painter.setPen(QPen(faint, 4));
    painter.drawEllipse(circle);

    // The arc is never shorter than minimumArc, even when the text shows 0. Qt counts arc spans in
    // sixteenths of a degree, so a quarter is 0.25 * 360 * 16 = 1440.
    const double arc = std::max(m_drawn, minimumArc);
    QConicalGradient gradient(circle.center(), 90);
    gradient.setColorAt(0, m_accent.lighter(115));
    gradient.setColorAt(1, m_accent.darker(115));
    painter.setPen(QPen(QBrush(gradient), 4, Qt::SolidLine, Qt::RoundCap));
    // From the top (90° in Qt's angles), clockwise (negative span).
    painter.drawArc(circle, 90 * 16, -int(std::lround(arc * 360 * 16)));

    painter.setPen(environment.secondary());
    painter.setFont(KitText::font(9, QFont::DemiBold));
    painter.drawText(rect(), Qt::AlignCenter, centreText());
}

// --- Strip -----------------------------------------------------------------------------------

InstallProgressStrip::InstallProgressStrip(IPSWViewModel& model, AppSettings& settings,
                                           const ReduceMotionSource* reduceMotion, QWidget* parent)
    : ChromeSurface(22, std::nullopt, parent), m_model(model), m_settings(settings), m_reduceMotion(reduceMotion)
{
    setObjectName(QStringLiteral("installStrip"));
    const QMargins shadow = shadowMargins();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16 + shadow.left(), 10 + shadow.top(), 16 + shadow.right(), 10 + shadow.bottom());
    row->setSpacing(12);

    // Ring, spinner and symbol share this fixed 30 by 30 box and refresh shows one at a time, so
    // the texts do not shift when the indicator changes. The 18-pixel spinner is centred by the
    // offset (30 - 18) / 2 = 6.
    auto* leading = new QWidget(this);
    leading->setFixedSize(30, 30);
    m_ring = new InstallProgressRing(leading);
    m_spinner = new BusySpinner(18, leading);
    m_spinner->move(6, 6);
    m_symbol = new ToneSymbol("checkmark.circle.fill"_sym, 24, QSize(30, 30), DeviceDetailModel::Tone::green, leading);
    row->addWidget(leading, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new ToneLabel(QString(), KitText::font(KitStyle::calloutPointSize, QFont::DemiBold),
                            ToneLabel::Role::primary, this);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    m_status =
        new ToneLabel(QString(), KitText::font(KitStyle::captionPointSize + 1), ToneLabel::Role::secondary, this);
    m_status->setWordWrap(true);
    texts->addWidget(m_status);
    m_warning = new QWidget(this);
    m_warning->setObjectName(QStringLiteral("install-warning"));
    auto* warningRow = new QHBoxLayout(m_warning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->setSpacing(4);
    warningRow->addWidget(new ToneSymbol("exclamationmark.triangle.fill"_sym, 11, QSize(12, 12),
                                         DeviceDetailModel::Tone::orange, m_warning));
    auto* warningText =
        new ToneLabel(L10n::tr(QStringLiteral("installer.strip.do_not_disconnect")),
                      KitText::font(KitStyle::captionPointSize, QFont::Medium), ToneLabel::Role::fixed, m_warning);
    warningText->setFixedColor(KitStyle::orange());
    warningText->setWordWrap(true);
    warningRow->addWidget(warningText, 1);
    texts->addWidget(m_warning);
    row->addLayout(texts, 1);
    row->addSpacing(16);

    m_cancel = new QPushButton(L10n::tr(QStringLiteral("download.cancel")), this);
    m_cancel->setObjectName(QStringLiteral("install-cancel"));
    m_cancel->setToolTip(L10n::tr(QStringLiteral("installer.strip.cancel_help")));
    // Inside a dialog, an auto-default button could be triggered by Enter; this keeps a stray key
    // press from cancelling the install.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.cancelInstall(); });
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    m_cannotCancel = new ToneLabel(L10n::tr(QStringLiteral("installer.strip.cannot_cancel")),
                                   KitText::font(KitStyle::captionPointSize), ToneLabel::Role::secondary, this);
    m_cannotCancel->setWordWrap(true);
    m_cannotCancel->setMaximumWidth(190);
    // As wide as the text needs up to 190, then it wraps.
    m_cannotCancel->setMinimumWidth(
        std::min(190, KitText::neededWidth(m_cannotCancel->text(), m_cannotCancel->font())));
    m_cannotCancel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_cannotCancel, 0, Qt::AlignVCenter);
    m_dismiss = new QPushButton(L10n::tr(QStringLiteral("installer.strip.dismiss")), this);
    m_dismiss->setObjectName(QStringLiteral("install-dismiss"));
    m_dismiss->setAutoDefault(false);
    connect(m_dismiss, &QPushButton::clicked, this, [this] { m_model.dismissInstallProgress(); });
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);

    // The calls below touch the ring, buttons and labels, so they come after those have been
    // created. They give the strip its first accent, content and environment colours without
    // waiting for a change.
    connect(&m_settings, &AppSettings::selectedThemeChanged, this, &InstallProgressStrip::applyAccent);
    applyAccent();
    refresh();
    environmentChanged();
}

// Rebuilds the visible state from the model's current progress; without progress the strip hides
// itself.
void InstallProgressStrip::refresh()
{
    const std::optional<InstallProgress>& progress = m_model.installProgress();
    if (!progress) {
        m_group.reset();
        // Forgetting the ring here makes the next restore draw its first value at once instead of
        // easing from the previous install's arc.
        m_ringShown = false;
        setVisible(false);
        return;
    }
    using Phase = InstallProgress::Kind;
    const InstallStrip::Group group = InstallStrip::group(progress->kind);
    m_group = group;

    // A missing or empty device name falls back to the generic title.
    const std::optional<QString>& name = m_model.installingDeviceName();
    m_title->setText(name && !name->isEmpty() ? *name : L10n::tr(QStringLiteral("installer.strip.title")));
    m_status->setText(progress->statusText());

    const bool isRing = progress->kind == Phase::restoring;
    if (isRing) {
        // The first value of a restore is drawn at once; later ones ease.
        const bool animated = m_ringShown && !(m_reduceMotion && m_reduceMotion->reduceMotion());
        m_ring->setFraction(progress->fractionCompleted, animated);
        m_ring->setAccessibleName(m_status->text());
    }
    // Updated only after the animation choice above, which needs to know whether the ring was
    // showing before this refresh. With preparing, restoring 0.1, restoring 0.3, the 0.1 is drawn
    // directly and the 0.3 eases, unless motion is reduced. A null motion source counts as motion
    // allowed.
    m_ringShown = isRing;
    m_ring->setVisible(isRing);
    const bool isSymbol =
        progress->kind == Phase::completed || progress->kind == Phase::failed || progress->kind == Phase::noDeviceFound;
    if (progress->kind == Phase::completed)
        m_symbol->setSymbol("checkmark.circle.fill"_sym, DeviceDetailModel::Tone::green);
    else if (progress->kind == Phase::failed)
        m_symbol->setSymbol("exclamationmark.circle.fill"_sym, DeviceDetailModel::Tone::orange);
    else if (progress->kind == Phase::noDeviceFound)
        m_symbol->setSymbol("iphone.slash"_sym, DeviceDetailModel::Tone::orange);
    m_symbol->setVisible(isSymbol);
    // The spinner stands for the remaining phases, including erasing and verifying, which have no
    // fraction shown.
    m_spinner->setVisible(!isRing && !isSymbol);

    // The group has one value, so exactly one of the cancel button, the cannot-cancel text and the
    // dismiss button is visible; the warning accompanies the cannot-cancel text.
    m_warning->setVisible(group == InstallStrip::Group::critical);
    m_cancel->setVisible(group == InstallStrip::Group::cancellable);
    m_cannotCancel->setVisible(group == InstallStrip::Group::critical);
    m_dismiss->setVisible(group == InstallStrip::Group::ended);
    // The summary reads the title, the status and the group, so it is built after those are set.
    setAccessibleName(accessibleSummary());
    setVisible(true);
}

// Joins title and status with a full stop, and adds the do-not-disconnect warning in the critical
// group, so the strip's accessible name carries it too.
QString InstallProgressStrip::accessibleSummary() const
{
    QString summary = m_title->text() + QStringLiteral(". ") + m_status->text();
    if (m_group == InstallStrip::Group::critical)
        summary += QStringLiteral(". ") + L10n::tr(QStringLiteral("installer.strip.do_not_disconnect"));
    return summary;
}

// Runs at construction and on each theme change, giving the ring and the dismiss button the same
// accent.
void InstallProgressStrip::applyAccent()
{
    const QColor accent = ThemePalette::accentRGB(m_settings.selectedTheme()).toColor();
    m_ring->setAccent(accent);
    ProminentButtonStyle::apply(m_dismiss, accent);
    m_dismiss->setIcon(SymbolCatalog::icon("xmark"_sym, Qt::white));
}

// Takes the larger of the preferred width and the layout's minimum, so a long unbreakable part
// widens the strip rather than being squeezed. Needs the layout the constructor installs.
QSize InstallProgressStrip::sizeHint() const
{
    // The group centres its surfaces at their hinted width; wrapped texts need the height
    // of the width they get.
    const int width = std::max(preferredWidth, layout()->minimumSize().width());
    return {width, hasHeightForWidth() ? heightForWidth(width) : layout()->sizeHint().height()};
}

// The icon and the label receive their colours as plain values, so both are set again whenever the
// environment changes.
void InstallProgressStrip::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    m_cancel->setIcon(SymbolCatalog::icon("xmark"_sym, environment.primary()));
    m_cannotCancel->setFixedColor(environment.tertiary());
    update();
}
