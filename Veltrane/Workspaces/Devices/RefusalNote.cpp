/*
 * Sets an info symbol beside a wrapping label. The constructor and later updates both go through
 * setRefusal(), which keeps the stored refusal and the shown note in step.
 */
#include "Workspaces/Devices/RefusalNote.h"

#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Workspaces/Devices/DeviceTones.h"

#include <QHBoxLayout>

RefusalNote::RefusalNote(DeviceRefusal refusal, QWidget* parent) : QWidget(parent), m_refusal(refusal)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Aligned to the top, so the symbol stays beside the first line when the note wraps.
    row->addWidget(new ToneSymbol("info.circle"_sym, 13, QSize(14, 14), DeviceDetailModel::Tone::secondary, this), 0,
                   Qt::AlignTop);
    m_text = new ToneLabel(QString(), KitText::font(KitStyle::captionPointSize), ToneLabel::Role::secondary, this);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    setRefusal(refusal);
}

void RefusalNote::setRefusal(DeviceRefusal refusal)
{
    m_refusal = refusal;
    m_text->setText(DeviceRefusals::note(refusal));
}

QString RefusalNote::text() const
{
    return m_text->text();
}
