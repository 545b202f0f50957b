/*
 * Asks for the last consent before a device is erased and reports the answer as the dialog's
 * result; it starts no restore itself. The constructor does all the work: it gathers the request
 * into one set of inputs, lets DeviceDetailModel derive the texts from them, and wires the
 * checkbox to the destructive button. The owner listens for the finished signal and acts on an
 * accepted result, so the sheet needs no access to the hub.
 */
#include "Workspaces/Devices/DeviceRestoreSheet.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/Devices/DeviceDetailModel.h"
#include "Workspaces/Devices/DeviceTones.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The consequences' panel: a faint rounded fill of the primary colour.
class ConsequencePanel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QColor fill = KitEnvironment::of(this).primary();
        fill.setAlphaF(0.035f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, fill);
    }
};

} // namespace

DeviceRestoreSheet::DeviceRestoreSheet(const DeviceRestoreRequest& request, const QColor& tint, QWidget* parent)
    : QDialog(parent), m_request(request)
{
    Q_UNUSED(tint);
    using Tone = DeviceDetailModel::Tone;
    const DeviceDetailModel::SheetInputs inputs{request.session, request.deviceName, request.modelName, request.option};
    setWindowModality(Qt::WindowModal);
    setWindowTitle(DeviceDetailModel::sheetTitle(inputs));
    // The fixed width is what makes the height computed at the end valid, because the wrapped
    // labels' heights depend on it.
    setFixedWidth(sheetWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new ToneSymbol("exclamationmark.triangle.fill"_sym, 28, QSize(32, 32), Tone::orange, this), 0,
                      Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    auto* title =
        new ToneLabel(DeviceDetailModel::sheetTitle(inputs), KitText::font(KitStyle::title3PointSize, QFont::DemiBold),
                      ToneLabel::Role::primary, this);
    title->setWordWrap(true);
    titles->addWidget(title);
    auto* summary = new ToneLabel(DeviceDetailModel::sheetSummary(inputs), KitText::font(KitStyle::calloutPointSize),
                                  ToneLabel::Role::secondary, this);
    summary->setWordWrap(true);
    titles->addWidget(summary);
    titles->addStretch(1);
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto* panel = new ConsequencePanel(this);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(14, 14, 14, 14);
    rows->setSpacing(10);
    for (const DeviceDetailModel::SheetRow& row : DeviceDetailModel::sheetRows(inputs)) {
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        line->addWidget(new ToneSymbol(row.symbol, 15, QSize(20, 18), row.tone, panel), 0, Qt::AlignTop);
        auto* text =
            new ToneLabel(row.text, KitText::font(KitStyle::calloutPointSize), ToneLabel::Role::primary, panel);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        rows->addLayout(line);
        // Keeps the texts in display order for rowTexts(), so callers need not search the widgets.
        m_rowTexts << row.text;
    }
    // Worked out from the same inputs as the rows above, so the flag and the rows describe the
    // same request.
    m_showsMismatch = DeviceDetailModel::fileNamesAnotherModel(inputs);
    column->addWidget(panel);

    m_understood = new QCheckBox(L10n::tr(QStringLiteral("devices.restore.confirm.understood")), this);
    m_understood->setChecked(false);
    column->addWidget(m_understood);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(L10n::tr(QStringLiteral("download.action.cancel")), this);
    m_confirm = new QPushButton(DeviceDetailModel::sheetConfirmTitle(inputs), this);
    for (QPushButton* button : {m_cancel, m_confirm}) {
        // A QPushButton in a QDialog is auto-default unless told otherwise, and the dialog would
        // then click one on Return.
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button);
    }
    // A copy of the button's palette is changed in two roles and set back, which keeps its other
    // colours.
    QPalette destructive = m_confirm->palette();
    destructive.setColor(QPalette::Button, KitStyle::red());
    destructive.setColor(QPalette::ButtonText, Qt::white);
    m_confirm->setPalette(destructive);
    // Disabled by hand: the box is already clear, so setChecked(false) emits no toggled signal
    // that could do it.
    m_confirm->setEnabled(false);
    column->addLayout(buttons);

    connect(m_understood, &QCheckBox::toggled, m_confirm, &QPushButton::setEnabled);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // confirmButton() hands the button out, so its enabled state could be changed elsewhere;
        // the box itself is checked again before accepting.
        if (m_understood->isChecked())
            accept();
    });
    // Tab goes from the box to cancel and then to the destructive button; the calls are chained so
    // that each starts where the last one ended.
    setTabOrder(m_understood, m_cancel);
    setTabOrder(m_cancel, m_confirm);
    // Measured once all rows are in the layout, since longer texts wrap to more lines at this
    // width. As a minimum it keeps the wrapped text from being cut off.
    const int height = column->totalHeightForWidth(sheetWidth);
    setMinimumHeight(height);
    resize(sheetWidth, height);
}
