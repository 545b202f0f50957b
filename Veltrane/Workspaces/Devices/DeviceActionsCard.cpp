/*
 * Shows a short list of device actions and reports the pressed one through a callback. The
 * constructor builds a fixed pool of hidden rows; update() fills the first of them, hides the rest
 * and sets the note below. m_rows and m_rowWidgets are matched by index, and both the click
 * handlers and shownButtons() depend on that.
 */
#include "Workspaces/Devices/DeviceActionsCard.h"

#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/Devices/DeviceTones.h"
#include "Workspaces/Devices/RefusalNote.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

DeviceActionsCard::DeviceActionsCard(std::function<void(const DeviceDetailModel::Action&)> perform, QWidget* parent)
    : PremiumSurface(14, parent), m_perform(std::move(perform))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    column->addWidget(new ToneLabel(L10n::tr(QStringLiteral("devices.actions.title")),
                                    KitText::font(KitStyle::calloutPointSize + 1, QFont::DemiBold),
                                    ToneLabel::Role::primary, this));
    // Two rows hold the longest list that DeviceDetailModel::actions() returns: pair and backup.
    for (int i = 0; i < maximumRows; ++i) {
        RowWidgets widgets;
        widgets.widget = new QWidget(this);
        auto* row = new QHBoxLayout(widgets.widget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        widgets.symbol =
            new ToneSymbol("lock.open"_sym, 18, QSize(28, 22), DeviceDetailModel::Tone::tint, widgets.widget);
        row->addWidget(widgets.symbol, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        widgets.title = new ToneLabel(QString(), KitText::font(KitStyle::calloutPointSize, QFont::DemiBold),
                                      ToneLabel::Role::primary, widgets.widget);
        widgets.detail = new ToneLabel(QString(), KitText::font(KitStyle::captionPointSize), ToneLabel::Role::secondary,
                                       widgets.widget);
        widgets.detail->setWordWrap(true);
        texts->addWidget(widgets.title);
        texts->addWidget(widgets.detail);
        row->addLayout(texts, 1);
        row->addSpacing(8);
        widgets.button = new QPushButton(widgets.widget);
        widgets.button->setAutoDefault(false);
        row->addWidget(widgets.button, 0, Qt::AlignTop);
        // The handler keeps only its index and looks up the action when clicked, so one connection
        // serves whatever update() later puts in the row.
        connect(widgets.button, &QPushButton::clicked, this, [this, i] {
            if (i >= m_rows.size() || !m_perform)
                return;
            // A copy: performing publishes a new state, which updates this card's rows.
            const DeviceDetailModel::Action action = m_rows.at(i).action;
            m_perform(action);
        });
        widgets.widget->hide();
        column->addWidget(widgets.widget);
        m_rowWidgets.append(widgets);
    }
    // The refusal given here is just a starting value; the note stays hidden until update() has
    // set a real one.
    m_note = new RefusalNote(DeviceRefusal::configuratorMissing, this);
    m_note->hide();
    column->addWidget(m_note);
    // The card may be squeezed but does not grow past its hinted height, so spare height goes
    // elsewhere.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void DeviceActionsCard::update(const QList<Row>& rows, const QColor& tint)
{
    // Rows beyond the pool are dropped here together with their refusals, so they do not affect
    // the note either.
    m_rows = rows.mid(0, maximumRows);
    QList<std::optional<DeviceRefusal>> refusals;
    for (int i = 0; i < m_rowWidgets.size(); ++i) {
        const RowWidgets& widgets = m_rowWidgets.at(i);
        if (i >= m_rows.size()) {
            widgets.widget->hide();
            continue;
        }
        const Row& row = m_rows.at(i);
        widgets.symbol->setSymbol(row.action.symbol, DeviceDetailModel::Tone::tint);
        widgets.symbol->setTint(tint);
        widgets.title->setText(row.action.title);
        widgets.detail->setText(row.action.detail);
        widgets.button->setText(row.action.button);
        widgets.button->setEnabled(!row.refusal);
        widgets.widget->show();
        // Collected in display order, empty entries included, because actionsNote() decides by the
        // first refusal it meets.
        refusals << row.refusal;
    }
    const std::optional<DeviceRefusal> note = DeviceDetailModel::actionsNote(refusals);
    if (note)
        m_note->setRefusal(*note);
    // Shown only after setRefusal(), so the note does not appear with its previous reason.
    m_note->setVisible(note.has_value());
}

QList<DeviceOperation::Kind> DeviceActionsCard::shownKinds() const
{
    QList<DeviceOperation::Kind> kinds;
    for (const Row& row : m_rows)
        kinds << row.action.kind;
    return kinds;
}

QList<QPushButton*> DeviceActionsCard::shownButtons() const
{
    QList<QPushButton*> buttons;
    // Cannot run past the pool, since update() cuts m_rows to maximumRows.
    for (int i = 0; i < m_rows.size(); ++i)
        buttons << m_rowWidgets.at(i).button;
    return buttons;
}

QStringList DeviceActionsCard::shownDetails() const
{
    QStringList details;
    for (const Row& row : m_rows)
        details << row.action.detail;
    return details;
}

RefusalNote* DeviceActionsCard::refusalNote() const
{
    // isHidden() reads the note's own state; isVisible() would also be false while the card or its
    // window is not on screen.
    return m_note->isHidden() ? nullptr : m_note;
}
