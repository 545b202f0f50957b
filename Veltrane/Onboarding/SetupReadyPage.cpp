/*
 * Builds the closing page of the setup as a grid of five summary cards with a tinted note below.
 * The constructor lays out the cards from a table and leaves their values empty; refresh() then
 * asks summary() for the text and tooltip of each card and writes them in. The table, the two card
 * lists and the Card enum share one order, so a position in one is a position in the others. The
 * access status and the custom path are copied in at construction and stay as they were, while the
 * other values are read from the settings when one of three change signals arrives.
 */
#include "Onboarding/SetupReadyPage.h"

#include "Onboarding/OnboardingKit.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/TitleKeyTable.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QColor readyIndigo()
{
    return QColor(94, 92, 230);
}

QColor readyTeal()
{
    return QColor(48, 176, 199);
}

// The note under the grid: the accent's symbol and two lines on the accent at 0.08.
class ReadyNoteCard : public QWidget
{
public:
    ReadyNoteCard(AppSettings& settings, QWidget* parent) : QWidget(parent), m_settings(settings)
    {
        // The same two texts serve the labels and the accessible name and description, so the note
        // can be read as one element.
        const QString title = L10n::tr(QStringLiteral("onboarding.ready.refresh.title"));
        const QString detail = L10n::tr(QStringLiteral("onboarding.ready.refresh.detail"));
        setAccessibleName(title);
        setAccessibleDescription(detail);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        row->addWidget(new OnboardingGlyph("arrow.triangle.2.circlepath"_sym, 15, QSize(22, 20),
                                           Onboarding::themeAccent(settings), this),
                       0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(3);
        // These labels are made without a parent. The row->addLayout() call below hands them to
        // this card, because a nested layout has no widget of its own until it joins one that
        // does.
        texts->addWidget(new OnboardingLabel(title, 13, QFont::DemiBold, true));
        texts->addWidget(new OnboardingLabel(detail, 12, QFont::Normal, true, OnboardingLabel::Tone::secondary));
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the painter's default pen would draw an outline around the tinted shape.
        painter.setPen(Qt::NoPen);
        // The accent is looked up on each paint instead of being stored, so a plain repaint is
        // enough to pick up another theme.
        painter.setBrush(withOpacity(Onboarding::accentOf(m_settings), 0.08));
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
    }

private:
    AppSettings& m_settings;
};

} // namespace

// The value and the tooltip are the same text here, unlike the destination card, which shortens
// its value.
SetupReadyPage::Summary SetupReadyPage::permissionSummary(FullDiskAccessStatus status)
{
    QString key;
    switch (status) {
    case FullDiskAccessStatus::granted: key = QStringLiteral("welcome.fda.granted"); break;
    case FullDiskAccessStatus::denied: key = QStringLiteral("setup.summary.permission_denied"); break;
    case FullDiskAccessStatus::undetermined: key = QStringLiteral("setup.summary.permission_unknown"); break;
    }
    const QString text = L10n::tr(key);
    return {text, text};
}

QColor SetupReadyPage::permissionTint(FullDiskAccessStatus status)
{
    return status == FullDiskAccessStatus::granted ? KitStyle::green() : KitStyle::orange();
}

SetupReadyPage::Summary SetupReadyPage::destinationSummary(const QString& customPath, const QString& displayPath)
{
    // The custom path only decides which case applies; the text shown comes from the display path.
    // A path of nothing but spaces counts as not set.
    if (customPath.trimmed().isEmpty()) {
        const QString apple = L10n::tr(QStringLiteral("onboarding.destination.apple.title"));
        return {apple, apple};
    }
    // The last component of the path; a trailing separator does not make it empty.
    QString path = displayPath;
    // "/Volumes/Disk/IPSW//" loses two characters and gives "IPSW". The size check keeps a lone
    // "/" from being cut down to an empty string.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString last = QFileInfo(path).fileName();
    // For "/" the file name is empty, so the value falls back to "/" itself.
    return {last.isEmpty() ? displayPath : last, displayPath};
}

SetupReadyPage::SetupReadyPage(FullDiskAccessStatus fullDiskAccessStatus, const QString& customDownloadDirectoryPath,
                               AppSettings& settings, QWidget* parent)
    : QWidget(parent), m_status(fullDiskAccessStatus), m_customPath(customDownloadDirectoryPath), m_settings(settings)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);

    struct CardRow
    {
        const char* labelKey;
        Onboarding::ColorSource tint;
        SymbolName symbol;
    };
    // The order must follow the Card enum, since refresh() turns a row's position into a Card. A
    // new card needs its row, its enum value and its case in summary() at the same place.
    const CardRow rows[] = {
        {"setup.summary.permission", Onboarding::fixedColor(permissionTint(fullDiskAccessStatus)),
         "lock.shield.fill"_sym},
        {"setup.summary.destination", Onboarding::fixedColor(KitStyle::blue()), "folder.fill"_sym},
        {"onboarding.preferences.startup.title", Onboarding::fixedColor(readyIndigo()), "rectangle.stack.fill"_sym},
        {"settings.download.parallel.title", Onboarding::fixedColor(readyTeal()),
         "square.stack.3d.down.right.fill"_sym},
        {"settings.appearance.theme.title", Onboarding::themeAccent(settings), "paintpalette.fill"_sym},
    };
    int index = 0;
    for (const CardRow& row : rows) {
        auto* card = new OnboardingCard(16, std::nullopt, false, this);
        auto* content = new QVBoxLayout(card);
        content->setContentsMargins(14, 14, 14, 14);
        content->setSpacing(9);
        auto* symbolRow = new QHBoxLayout();
        symbolRow->addWidget(new OnboardingSymbol(row.symbol, row.tint, 30, card));
        symbolRow->addStretch(1);
        content->addLayout(symbolRow);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        texts->addWidget(new OnboardingLabel(L10n::tr(QString::fromLatin1(row.labelKey)), 11.5, QFont::Normal, true,
                                             OnboardingLabel::Tone::secondary));
        // The value starts empty and is filled by the refresh() call that ends the constructor.
        auto* value = new OnboardingLabel(QString(), 14, QFont::DemiBold, true);
        texts->addWidget(value);
        content->addLayout(texts);
        content->addStretch(1);
        card->setAccessibleName(L10n::tr(QString::fromLatin1(row.labelKey)));
        // Three cards to a row: index 3 lands in row 1, column 0, and index 4 in row 1, column 1,
        // which leaves the last cell free.
        grid->addWidget(card, index / 3, index % 3);
        m_cards << card;
        m_values << value;
        ++index;
    }
    // Equal stretch keeps the columns the same width whatever the length of their texts.
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    column->addWidget(new ReadyNoteCard(settings, this));
    column->addStretch(1);

    connect(&settings, &AppSettings::selectedThemeChanged, this, &SetupReadyPage::refresh);
    connect(&settings, &AppSettings::startupWorkspaceChanged, this, &SetupReadyPage::refresh);
    connect(&settings, &AppSettings::maxConcurrentDownloadsChanged, this, &SetupReadyPage::refresh);
    // This has to come after the loop, because it walks the lists that the loop fills.
    refresh();
}

SetupReadyPage::Summary SetupReadyPage::summary(Card card) const
{
    switch (card) {
    case Card::permission: return permissionSummary(m_status);
    case Card::destination: return destinationSummary(m_customPath, m_settings.downloadDirectoryDisplayPath());
    case Card::startupWorkspace: {
        const QString title = TitleKeys::title(m_settings.startupWorkspace());
        return {title, title};
    }
    case Card::parallelDownloads: {
        const QString count = QString::number(m_settings.maxConcurrentDownloads());
        return {count, count};
    }
    case Card::theme: {
        const QString title = TitleKeys::title(m_settings.selectedTheme());
        return {title, title};
    }
    }
    // Reached only for a number outside the enum, which then shows as an empty value and tooltip.
    return {};
}

OnboardingCard* SetupReadyPage::card(Card which) const
{
    // The position is the enum's number, which holds because the constructor appends in that
    // order.
    return m_cards.at(int(which));
}

void SetupReadyPage::refresh()
{
    for (int i = 0; i < m_cards.size(); ++i) {
        const Summary shown = summary(Card(i));
        m_values.at(i)->setText(shown.value);
        m_cards.at(i)->setToolTip(shown.tooltip);
        m_cards.at(i)->setAccessibleDescription(shown.value);
        // The label repaints itself when its text changes, but a new tooltip or description does
        // not redraw the card, so that is asked for here.
        m_cards.at(i)->update();
    }
}
