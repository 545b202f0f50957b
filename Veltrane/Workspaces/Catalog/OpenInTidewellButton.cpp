/*
 * Runs a push button whose title, help and icon follow whether the companion application can be
 * located. The answer is cached in m_installed, read at construction and again when the
 * application becomes active, and a changed answer redraws both the text and the icon. A click
 * hands the current file, or none, to the companion and beeps when that returns false.
 */
#include "Workspaces/Catalog/OpenInTidewellButton.h"

#include "Devices/AlertSounding.h"
#include "Devices/CompanionApp.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"

#include <QGuiApplication>

OpenInTidewellButton::OpenInTidewellButton(CompanionAccess companion, std::optional<QUrl> firmware, bool prominent,
                                           QWidget* parent)
    : QPushButton(parent), m_companion(companion), m_firmware(std::move(firmware)), m_prominent(prominent)
{
    setObjectName(QStringLiteral("companion-open"));
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &OpenInTidewellButton::activate);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshInstalled();
    });
    // Set directly, since refreshInstalled() returns early when the answer equals the initial
    // false and would leave a button without title or icon.
    m_installed = m_companion.app.locate().has_value();
    refreshLabel();
    environmentChanged();
}

void OpenInTidewellButton::setFirmware(std::optional<QUrl> firmware)
{
    if (m_firmware == firmware)
        return;
    m_firmware = std::move(firmware);
    refreshLabel();
}

void OpenInTidewellButton::setAccent(const std::optional<QColor>& accent)
{
    if (m_accent == accent)
        return;
    m_accent = accent;
    environmentChanged();
}

QString OpenInTidewellButton::symbolName() const
{
    return m_installed ? QStringLiteral("macbook.and.iphone") : QStringLiteral("arrow.down.app");
}

void OpenInTidewellButton::refreshInstalled()
{
    const bool installed = m_companion.app.locate().has_value();
    if (installed == m_installed)
        return;
    m_installed = installed;
    refreshLabel();
    environmentChanged();
}

void OpenInTidewellButton::activate()
{
    if (!m_companion.app.open(m_firmware))
        m_companion.alert.beep();
}

void OpenInTidewellButton::refreshLabel()
{
    QString title;
    // The file matters only while installed: with a file but no application the title still comes
    // from companion.get.
    if (!m_installed)
        title = QStringLiteral("companion.get");
    else if (m_firmware)
        title = QStringLiteral("companion.open_with_firmware");
    else
        title = QStringLiteral("companion.open");
    setText(L10n::tr(title));
    const QString help =
        L10n::tr(m_installed ? QStringLiteral("companion.handoff.help") : QStringLiteral("companion.get.help"));
    setToolTip(help);
    setAccessibleDescription(help);
}

void OpenInTidewellButton::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    // An accent given through setAccent() wins over the environment's. It only shows in the
    // prominent style, as the glyph is white or the primary colour.
    const QColor accent = m_accent.value_or(environment.accent());
    const QColor glyph = m_prominent ? QColor(Qt::white) : environment.primary();
    if (m_installed)
        setIcon(SymbolCatalog::icon("macbook.and.iphone"_sym, glyph));
    else
        setIcon(SymbolCatalog::icon("arrow.down.app"_sym, glyph));
    if (!m_prominent) {
        setStyleSheet(QString());
        return;
    }
    // In Qt darker(125) divides the colour's brightness by 1.25 for the pressed state, and
    // lighter(150) multiplies it by 1.5 for the focus border.
    setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 5px 12px; }"
            "QPushButton:pressed { background: %2; }"
            "QPushButton:focus { border: 2px solid %3; }")
            .arg(accent.name(), accent.darker(125).name(), accent.lighter(150).name()));
}
