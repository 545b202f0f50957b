/*
 * Shows an available update and drives its download from one widget set that is built once. A
 * button or key calls the source or a presenter action; the source then announces a change of
 * installer state, and showState derives the visible blocks, buttons, default button and focus
 * from that state. No handler changes the visible parts directly, so the source remains the single
 * place where progress is decided. Return and Escape click the same buttons as the mouse, which
 * keeps one path for each action. Hiding the sheet also acts on the source, so it is more than a
 * visual change.
 */
#include "Update/Views/UpdateAvailableSheet.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/SymbolView.h"
#include "Support/L10n/L10n.h"
#include "Update/FileRevealing.h"
#include "Update/Views/UpdateSheetHeader.h"
#include "Update/Views/UpdateSheetParts.h"
#include "Update/Views/UpdateViewSource.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using Kind = UpdateInstallerState::Kind;

// NaN has to be caught before the clamp: its comparisons are all false, so std::clamp would hand
// it back, and converting NaN to int is undefined. Values such as -0.2 and 1.7 become 0 and 1.
double clampedFraction(double fraction)
{
    if (std::isnan(fraction))
        return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

} // namespace

// The source and the revealer are kept by reference and must outlive the sheet. The manifest and
// actions are moved into members, so the body has to read m_manifest and m_actions, not the
// parameters.
UpdateAvailableSheet::UpdateAvailableSheet(AppUpdateManifest manifest, Actions actions, UpdateViewSource& source,
                                           FileRevealing& revealer, QWidget* parent)
    : QWidget(parent),
      m_manifest(std::move(manifest)),
      m_actions(std::move(actions)),
      m_source(source),
      m_revealer(revealer)
{
    setObjectName(QStringLiteral("updateAvailableSheet"));
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    m_header = new UpdateSheetHeader(
        L10n::tr(QStringLiteral("update.available.title")),
        L10n::tr(QStringLiteral("update.available.subtitle %@ %@"), m_manifest.version, m_source.currentVersion()),
        this);
    column->addWidget(m_header);

    const std::optional<QString> notes = m_manifest.localizedNotes();
    // Without notes, or with empty ones, the block is not built at all; m_notesBlock and
    // m_notesCaption stay null, which hasNotesBlock and environmentChanged rely on.
    if (notes && !notes->isEmpty()) {
        auto* box = new UpdateNotesBox(this);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 12, 12, 12);
        boxLayout->setSpacing(6);
        m_notesCaption =
            KitText::label(L10n::tr(QStringLiteral("update.notes.title")), KitText::font(10, QFont::DemiBold), box);
        boxLayout->addWidget(m_notesCaption);
        QPlainTextEdit* text = UpdateSheetParts::notesView(notesMaximumHeight, box);
        text->setPlainText(*notes);
        boxLayout->addWidget(text);
        m_notesBlock = box;
        column->addWidget(box);
    }

    // The progress column: label and percentage, then the bar.
    m_progressBlock = new QWidget(this);
    auto* progressColumn = new QVBoxLayout(m_progressBlock);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(8);
    auto* labelRow = new QHBoxLayout;
    m_stateLabel = KitText::label(QString(), KitText::font(12), m_progressBlock);
    m_percent = KitText::label(QString(), KitText::font(12), m_progressBlock);
    labelRow->addWidget(m_stateLabel);
    labelRow->addStretch(1);
    labelRow->addWidget(m_percent);
    progressColumn->addLayout(labelRow);
    m_progress = new QProgressBar(m_progressBlock);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(8);
    progressColumn->addWidget(m_progress);
    column->addWidget(m_progressBlock);

    // The outcome of `ready` or `failed`: a mark and a wrapped text.
    m_outcomeBlock = new QWidget(this);
    auto* outcomeRow = new QHBoxLayout(m_outcomeBlock);
    outcomeRow->setContentsMargins(0, 0, 0, 0);
    outcomeRow->setSpacing(6);
    m_readyMark = new SymbolView("checkmark.seal.fill"_sym, 14, QSize(16, 16), KitStyle::green(), m_outcomeBlock);
    m_failedMark =
        new SymbolView("exclamationmark.triangle.fill"_sym, 14, QSize(16, 16), KitStyle::orange(), m_outcomeBlock);
    m_outcome = KitText::label(QString(), KitText::font(12), m_outcomeBlock);
    m_outcome->setWordWrap(true);
    // Both marks share the row, but showState shows at most one; a hidden widget takes no space in
    // a layout, so the text sits right beside the visible mark.
    outcomeRow->addWidget(m_readyMark, 0, Qt::AlignTop);
    outcomeRow->addWidget(m_failedMark, 0, Qt::AlignTop);
    outcomeRow->addWidget(m_outcome, 1);
    column->addWidget(m_outcomeBlock);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(9);
    // The order of the addButton calls is the order of m_buttons, and visibleButtons reports it as
    // left to right, so it must match the order in the layout. The stretch after Skip pushes the
    // others to the right edge.
    m_skip = addButton(QStringLiteral("skip"), L10n::tr(QStringLiteral("update.action.skip")));
    buttons->addWidget(m_skip);
    buttons->addStretch(1);
    m_later = addButton(QStringLiteral("later"), L10n::tr(QStringLiteral("update.action.later")));
    m_download = addButton(QStringLiteral("download"), L10n::tr(QStringLiteral("update.action.download")));
    m_cancel = addButton(QStringLiteral("cancel"), L10n::tr(QStringLiteral("download.action.cancel")));
    m_close = addButton(QStringLiteral("close"), L10n::tr(QStringLiteral("update.action.close")));
    m_reveal = addButton(QStringLiteral("reveal"), L10n::tr(QStringLiteral("download.show_in_finder")));
    m_browser = addButton(QStringLiteral("browser"), L10n::tr(QStringLiteral("update.action.browser")));
    m_retry = addButton(QStringLiteral("retry"), L10n::tr(QStringLiteral("download.action.retry")));
    for (QPushButton* button : {m_later, m_download, m_cancel, m_close, m_reveal, m_browser, m_retry})
        buttons->addWidget(button);
    column->addLayout(buttons);

    connect(m_skip, &QPushButton::clicked, this, [this] {
        // The presenter may leave an action unset; calling an empty std::function would throw.
        if (m_actions.onSkip)
            m_actions.onSkip();
    });
    connect(m_later, &QPushButton::clicked, this, [this] {
        if (m_actions.onLater)
            m_actions.onLater();
    });
    connect(m_download, &QPushButton::clicked, this, [this] {
        if (m_actions.onDownload)
            m_actions.onDownload();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_source.cancelUpdate(); });
    connect(m_close, &QPushButton::clicked, this, [this] {
        // Close resets the installer first and then reports through onLater, the callback that
        // Later uses too; the presenter has no separate notice for Close.
        m_source.resetInstaller();
        if (m_actions.onLater)
            m_actions.onLater();
    });
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        // The state is read again at the click, not captured when the button appeared, so the file
        // is the current one. If the state is no longer `ready` or the path is empty, nothing
        // happens.
        const UpdateInstallerState state = m_source.installer();
        if (state.kind() == Kind::ready && !state.file().isEmpty())
            m_revealer.reveal(state.file());
    });
    connect(m_browser, &QPushButton::clicked, this, [this] {
        // Leaving for the browser also clears the failed attempt from the installer.
        m_source.resetInstaller();
        m_source.openInBrowser(m_manifest);
    });
    connect(m_retry, &QPushButton::clicked, this, [this] { m_source.downloadAndInstall(m_manifest); });
    connect(&m_source, &UpdateViewSource::installerChanged, this, &UpdateAvailableSheet::showState);
    // The signal reports only later changes, so this first call is needed to match a source that
    // may already be downloading or finished.
    showState();
    environmentChanged();
}

// Creates the button and registers it in m_buttons. showState sets visibility and default only for
// registered buttons, so one made another way would ignore the state.
QPushButton* UpdateAvailableSheet::addButton(const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    // Return is the state's default action, whichever button has focus; Space presses the
    // focused one.
    button->setAutoDefault(false);
    m_buttons.append(button);
    return button;
}

QString UpdateAvailableSheet::percentText(double fraction)
{
    // Rounding down keeps 0.999 at 99, where rounding to nearest would announce 100 before the
    // download is complete.
    const int whole = int(std::floor(clampedFraction(fraction) * 100));
    return QStringLiteral("%1%").arg(whole);
}

QList<QPushButton*> UpdateAvailableSheet::visibleButtons() const
{
    QList<QPushButton*> shown;
    for (QPushButton* button : m_buttons) {
        // isHidden looks at the button's own flag, so the answer is right even before the sheet is
        // on screen, when isVisible would be false for all of them.
        if (!button->isHidden())
            shown.append(button);
    }
    return shown;
}

QPushButton* UpdateAvailableSheet::button(const QString& name) const
{
    // Looks through hidden buttons as well; an unknown name gives nullptr.
    for (QPushButton* button : m_buttons) {
        if (button->objectName() == name)
            return button;
    }
    return nullptr;
}

// Rebuilds everything from the current state and does not depend on the previous one, so states
// may be skipped or repeated. The one thing carried over is keyboard focus.
void UpdateAvailableSheet::showState()
{
    const UpdateInstallerState state = m_source.installer();
    const Kind kind = state.kind();
    const bool progressing = kind == Kind::downloading || kind == Kind::verifying || kind == Kind::installing;
    m_progressBlock->setVisible(progressing);
    m_outcomeBlock->setVisible(kind == Kind::ready || kind == Kind::failed);

    if (progressing) {
        const char* key = kind == Kind::downloading ? "update.download.downloading"
            : kind == Kind::verifying               ? "update.download.verifying"
                                                    : "update.download.installing";
        m_stateLabel->setText(L10n::tr(QString::fromLatin1(key)));
        // Only a download has a measurable fraction, and even that may be absent; verifying and
        // installing always take the branch without a percentage.
        const std::optional<double> fraction = kind == Kind::downloading ? state.fraction() : std::nullopt;
        m_percent->setVisible(fraction.has_value());
        if (fraction) {
            m_percent->setText(percentText(*fraction));
            m_progress->setRange(0, 1000);
            // The bar has ten steps to a percent, so it moves more smoothly than the label: 0.4567
            // sets it to 457 while the label reads 45%.
            m_progress->setValue(int(std::lround(clampedFraction(*fraction) * 1000)));
        } else {
            // An equal minimum and maximum of 0 switches QProgressBar to its busy animation.
            m_progress->setRange(0, 0);
        }
    }
    m_readyMark->setVisible(kind == Kind::ready);
    m_failedMark->setVisible(kind == Kind::failed);
    if (kind == Kind::ready)
        m_outcome->setText(L10n::tr(QStringLiteral("update.download.ready")));
    else if (kind == Kind::failed)
        m_outcome->setText(state.message());

    // The last branch is meant for `failed` but is reached by elimination, so a newly added kind
    // would get the browser and retry buttons until it has a branch here.
    const QList<QPushButton*> shown = kind == Kind::idle ? QList<QPushButton*>{m_skip, m_later, m_download}
        : progressing                                    ? QList<QPushButton*>{m_cancel}
        : kind == Kind::ready                            ? QList<QPushButton*>{m_close, m_reveal}
                                                         : QList<QPushButton*>{m_browser, m_retry};
    QPushButton* focused = nullptr;
    for (QPushButton* button : m_buttons) {
        const bool visible = shown.contains(button);
        // Focus has to be noted before the button is hidden, because hiding it takes the focus
        // away.
        if (!visible && button->hasFocus())
            focused = button;
        button->setVisible(visible);
    }
    // The installer cannot be stopped once it runs.
    m_cancel->setEnabled(kind != Kind::installing);
    // Must agree with defaultAction, which picks the button for Return by the same states. While
    // work is in progress there is no default, so Return does nothing.
    QPushButton* defaultButton = kind == Kind::idle ? m_download
        : kind == Kind::ready                       ? m_reveal
        : kind == Kind::failed                      ? m_retry
                                                    : nullptr;
    for (QPushButton* button : m_buttons)
        button->setDefault(button == defaultButton);
    // Keyboard focus stays in the sheet when the button that had it goes.
    if (focused && !shown.isEmpty())
        (defaultButton ? defaultButton : shown.last())->setFocus();
    // The outcome's colour depends on the state as well as the theme, so it is refreshed here too.
    environmentChanged();
}

void UpdateAvailableSheet::defaultAction()
{
    // Clicking the button, instead of calling its action, runs the same handler as the mouse and
    // respects a disabled button.
    switch (m_source.installer().kind()) {
    case Kind::idle: m_download->click(); break;
    case Kind::ready: m_reveal->click(); break;
    case Kind::failed: m_retry->click(); break;
    case Kind::downloading:
    case Kind::verifying:
    case Kind::installing: break;
    }
}

void UpdateAvailableSheet::escapeAction()
{
    switch (m_source.installer().kind()) {
    case Kind::idle: m_later->click(); break;
    case Kind::downloading:
    case Kind::verifying: m_cancel->click(); break;
    case Kind::ready: m_close->click(); break;
    case Kind::installing:
    case Kind::failed: break;
    }
}

void UpdateAvailableSheet::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // Buttons are not auto-default, so a focused button that is not the default leaves Return
    // unhandled and the key travels up to the sheet.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        defaultAction();
        return;
    case Qt::Key_Escape:
        // Taken in every state, so the sheet's window never closes on Escape by itself.
        event->accept();
        escapeAction();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

// Needs the labels and buttons to exist, so the constructor calls it only after building them. It
// runs on theme changes, state changes and each show.
void UpdateAvailableSheet::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_stateLabel, environment.primary());
    KitText::setColor(m_percent, environment.secondary());
    if (m_notesCaption)
        KitText::setColor(m_notesCaption, environment.secondary());
    m_download->setIcon(SymbolCatalog::icon("arrow.down.circle.fill"_sym, environment.accent()));
    const Kind kind = m_source.installer().kind();
    KitText::setColor(m_outcome, kind == Kind::ready ? KitStyle::green() : KitStyle::orange());
    for (auto* notes : findChildren<QPlainTextEdit*>())
        UpdateSheetParts::colourNotes(notes, environment);
}

void UpdateAvailableSheet::showEvent(QShowEvent* event)
{
    environmentChanged();
    QWidget::showEvent(event);
    // The keyboard starts on the state's default button, not in the notes.
    for (QPushButton* button : m_buttons) {
        // isVisibleTo asks whether the button would show within the sheet, regardless of the
        // windows above it. If the sheet opens during a download there is no default and focus is
        // left alone.
        if (button->isDefault() && button->isVisibleTo(this)) {
            button->setFocus();
            break;
        }
    }
}

void UpdateAvailableSheet::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window hides it too (spontaneously): that is no dismissal.
    if (event->spontaneous())
        return;
    // `installing` is left out because it cannot be stopped; `ready` and `failed` keep their
    // result for the next time the sheet is shown.
    const Kind kind = m_source.installer().kind();
    if (kind == Kind::downloading || kind == Kind::verifying)
        m_source.cancelUpdate();
}
