/*
 * Builds a foldable panel with the library's file count, used storage, budget, download folders
 * and unsigned files. The constructor creates the widgets once, and refresh rewrites their texts,
 * colours and visibility from the model and settings when either reports a relevant change. The
 * disclosure button's checked state is the single record of whether the panel is open. An audit
 * panel made elsewhere can be placed in a grid row kept for it.
 */
#include "Workspaces/Library/LibraryStoragePanel.h"

#include "Model/LockedByteCountFormatter.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Library/LibraryPresentation.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* storageCaption(const QString& text, QWidget* parent)
{
    QLabel* label = KitText::label(text, KitText::font(10), parent);
    // A palette role instead of a fixed colour, so the caption follows the theme.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// An empty home falls back to the user's own home directory. The home decides both which system
// folders are listed and how they are shortened. The model and settings are used again on each
// refresh, so they must stay alive as long as the panel can refresh.
LibraryStoragePanel::LibraryStoragePanel(IPSWViewModel& model, AppSettings& settings, QWidget* parent, QString home)
    : QWidget(parent), m_model(model), m_settings(settings), m_home(home.isEmpty() ? QDir::homePath() : home)
{
    setObjectName(QStringLiteral("library-storage-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(0);
    m_disclosure = new QToolButton(this);
    m_disclosure->setObjectName(QStringLiteral("library-storage-disclosure"));
    m_disclosure->setText(L10n::tr(QStringLiteral("library.storage.title")));
    m_disclosure->setCheckable(true);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setArrowType(Qt::RightArrow);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setFont(KitText::font(12, QFont::DemiBold));
    m_disclosure->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(m_disclosure, 0, Qt::AlignLeft);

    // Holds everything below the title, so folding the panel hides this one widget.
    m_body = new QWidget(this);
    auto* grid = new QGridLayout(m_body);
    grid->setContentsMargins(0, 14, 0, 4);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(4);
    grid->addWidget(storageCaption(L10n::tr(QStringLiteral("premium.library.metric.files")), m_body), 0, 0);
    grid->addWidget(storageCaption(L10n::tr(QStringLiteral("premium.library.metric.storage")), m_body), 0, 1);
    grid->addWidget(KitText::label(L10n::tr(QStringLiteral("premium.library.destination")),
                                   KitText::font(12, QFont::DemiBold), m_body),
                    0, 2);
    m_files = KitText::label(QString(), KitText::font(20, QFont::DemiBold), m_body);
    m_storage = KitText::label(QString(), KitText::font(20, QFont::DemiBold), m_body);
    grid->addWidget(m_files, 1, 0, Qt::AlignTop);
    grid->addWidget(m_storage, 1, 1, Qt::AlignTop);
    m_destinationNote = storageCaption(QString(), m_body);
    m_destinationNote->setWordWrap(true);
    grid->addWidget(m_destinationNote, 1, 2);
    m_paths = KitText::label(QString(), KitText::font(9), m_body);
    // Replaces the font given at creation with a fixed-width one for the paths.
    m_paths->setFont(QFont(QStringLiteral("monospace"), 9));
    m_paths->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_paths->setWordWrap(true);
    m_paths->setForegroundRole(QPalette::PlaceholderText);
    grid->addWidget(m_paths, 2, 2);
    m_budget = KitText::label(QString(), KitText::font(10), m_body);
    m_budget->setWordWrap(true);
    // Spans the three columns. The next grid row, 4, stays free for setAuditPanel, which is why
    // the unsigned list goes into row 5.
    grid->addWidget(m_budget, 3, 0, 1, 3);
    // The files whose build is no longer signed.
    m_unsigned = new QWidget(m_body);
    m_unsigned->setObjectName(QStringLiteral("library-unsigned-list"));
    auto* unsignedColumn = new QVBoxLayout(m_unsigned);
    unsignedColumn->setContentsMargins(0, 10, 0, 10);
    unsignedColumn->setSpacing(6);
    QLabel* unsignedTitle = KitText::label(L10n::tr(QStringLiteral("library.unsigned.title")),
                                           KitText::font(12, QFont::DemiBold), m_unsigned);
    KitText::setColor(unsignedTitle, KitStyle::orange());
    unsignedColumn->addWidget(unsignedTitle);
    QLabel* unsignedSubtitle = storageCaption(L10n::tr(QStringLiteral("library.unsigned.subtitle")), m_unsigned);
    unsignedSubtitle->setWordWrap(true);
    unsignedColumn->addWidget(unsignedSubtitle);
    m_unsignedRows = KitText::label(QString(), KitText::font(10), m_unsigned);
    // Without this the label may detect rich text, and a file name containing markup would be
    // rendered instead of shown as written.
    m_unsignedRows->setTextFormat(Qt::PlainText);
    m_unsignedRows->setWordWrap(true);
    m_unsignedRows->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    unsignedColumn->addWidget(m_unsignedRows);
    grid->addWidget(m_unsigned, 5, 0, 1, 3);
    // The destination column takes the spare width, since its wrapped paths need the most room.
    grid->setColumnStretch(2, 1);
    column->addWidget(m_body);
    // Matches the button, which starts unchecked with its arrow pointing right.
    m_body->setVisible(false);

    // A click reaches setExpanded through here, so clicks and calls from code take the same path.
    connect(m_disclosure, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
    // Other published properties do not affect the panel and are ignored, which avoids rebuilding
    // the texts for them.
    connect(&m_model, &IPSWViewModel::publishedValueChanged, this, [this](PublishedProperty property) {
        if (property == PublishedProperty::downloadedFirmware || property == PublishedProperty::libraryTotalBytes
            || property == PublishedProperty::unsignedLocalFirmware)
            refresh();
    });
    connect(&m_settings, &AppSettings::libraryBudgetBytesChanged, this, &LibraryStoragePanel::refresh);
    // Fills the labels now, as the signals above report only later changes.
    refresh();
}

void LibraryStoragePanel::setAuditPanel(QWidget* panel)
{
    // Stored before the refresh below, which sets the panel's visibility.
    m_audit = panel;
    // The body becomes the Qt parent and so deletes the panel with itself. Changing the parent
    // also hides a widget, so the refresh below has to decide whether it is shown. The pointer
    // must not be null.
    panel->setParent(m_body);
    // The cast holds because the constructor gave the body a QGridLayout.
    static_cast<QGridLayout*>(m_body->layout())->addWidget(panel, 4, 0, 1, 3);
    refresh();
}

bool LibraryStoragePanel::isExpanded() const
{
    return m_disclosure->isChecked();
}

void LibraryStoragePanel::setExpanded(bool expanded)
{
    // When this changes the state, toggled fires and calls setExpanded again. That inner call
    // finds the button already in the wanted state, so it emits nothing and the recursion stops;
    // the lines below then simply repeat the same values.
    m_disclosure->setChecked(expanded);
    m_disclosure->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_body->setVisible(expanded);
}

void LibraryStoragePanel::refresh()
{
    // Everything is read afresh on each call, so it does not matter which signal caused it or
    // whether several arrive in a row.
    const qint64 used = m_model.libraryTotalBytes();
    const qint64 budget = m_settings.libraryBudgetBytes();
    m_files->setText(QString::number(m_model.downloadedFirmware().size()));
    m_storage->setText(FirmwareStorage::byteCountFormatter().string(used));
    KitText::setColor(m_storage, LibraryPresentation::budgetTint(budget, used));
    const std::optional<LibraryPresentation::BudgetLabel> label = LibraryPresentation::budgetLabel(budget, used);
    // Without a budget there is no label, and the line is hidden rather than left with an old
    // text.
    m_budget->setVisible(label.has_value());
    if (label) {
        m_budget->setText(label->text);
        if (label->isOver)
            KitText::setColor(m_budget, KitStyle::orange());
        else
            m_budget->setForegroundRole(QPalette::PlaceholderText);
    }
    // An empty library hides the audit panel. The check also covers the time before setAuditPanel
    // is called.
    if (m_audit)
        m_audit->setVisible(!m_model.downloadedFirmware().isEmpty());
    refreshUnsigned();
    // A custom directory replaces the list of system folders, so just one of the two is shown. Its
    // text comes ready from the settings and is not shortened here.
    if (m_settings.hasCustomDownloadDirectory()) {
        m_destinationNote->setText(L10n::tr(QStringLiteral("premium.library.destination.custom")));
        m_paths->setText(m_settings.downloadDirectoryDisplayPath());
    } else {
        m_destinationNote->setText(L10n::tr(QStringLiteral("premium.library.destination.managed")));
        QStringList lines;
        // One line per folder, with a path under the home written as "~/…".
        for (const QString& path : AppSettings::systemFirmwareFolderPaths(m_home))
            lines.append(LibraryPresentation::shortenedHome(path, m_home));
        m_paths->setText(lines.join(QLatin1Char('\n')));
    }
}

void LibraryStoragePanel::refreshUnsigned()
{
    const QList<UnsignedLocalFirmware>& entries = m_model.unsignedLocalFirmware();
    // Hides the title and subtitle along with the rows when nothing is unsigned.
    m_unsigned->setVisible(!entries.isEmpty());
    QStringList lines;
    for (const UnsignedLocalFirmware& entry : entries) {
        // Each entry takes two lines, its device, system, version and build, then its file name
        // indented beneath, so 3 entries make 6 lines.
        lines << L10n::tr(QStringLiteral("library.unsigned.row %@ %@ %@ %@"), entry.deviceName, entry.osLabel,
                          entry.version, entry.buildID)
              << QStringLiteral("    ") + entry.fileName;
    }
    m_unsignedRows->setText(lines.join(QLatin1Char('\n')));
}

void LibraryStoragePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A one-pixel outline is centred on its path, so the half-pixel inset makes it fill whole
    // pixels and keeps it inside the widget. At a width of 200 the path runs from 0.5 to 199.5 and
    // the stroke covers 0 to 200.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    // Fill and outline are faint tints of the text colour, so they show on both light and dark
    // themes. The outline is drawn after the fill so that it stays on top.
    painter.fillPath(shape, withOpacity(palette().color(QPalette::WindowText), 0.04));
    painter.setPen(QPen(withOpacity(palette().color(QPalette::WindowText), 0.08), 1));
    painter.drawPath(shape);
}
