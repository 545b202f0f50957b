/*
 * Locks a dialog under an opaque cover while a load gate reports loading. The gate's signal drives
 * ShieldedSheet::apply(), which disables the content, shows the cover and sets the flag that
 * reject() and closeEvent() test. The constructor calls apply() once itself, so a sheet does not
 * wait for the next signal to get its state.
 */
#include "Shell/Kit/WorkspaceLoadShield.h"

#include "Platform/WorkspaceLoadGate.h"
#include "Shell/Kit/FittedText.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Support/L10n/L10n.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

WorkspaceLoadShieldCover::WorkspaceLoadShieldCover(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* card = new QWidget(this);
    card->setMaximumWidth(420);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(14);
    // One line, shrinking to half its size when short of room.
    m_title = new FittedTextLabel(L10n::tr(QStringLiteral("redesign.loading.title")),
                                  KitText::font(40, QFont::DemiBold), 0.5, card);
    m_title->setAccessibleName(m_title->text());
    m_progress = new QProgressBar(card);
    // An empty range makes QProgressBar show a busy indicator instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_locked = KitText::label(L10n::tr(QStringLiteral("redesign.loading.locked")), KitText::font(13), card);
    m_locked->setAlignment(Qt::AlignCenter);
    m_locked->setWordWrap(true);
    stack->addWidget(m_title, 0, Qt::AlignHCenter);
    stack->addWidget(m_progress);
    stack->addWidget(m_locked);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    // Keeps mouse events the handlers below do not accept, such as moves, from passing on to the
    // parent sheet.
    setAttribute(Qt::WA_NoMousePropagation);
    environmentChanged();
}

void WorkspaceLoadShieldCover::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    m_title->setColor(environment.primary());
    KitText::setColor(m_locked, environment.secondary());
}

void WorkspaceLoadShieldCover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

void WorkspaceLoadShieldCover::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void WorkspaceLoadShieldCover::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

ShieldedSheet::ShieldedSheet(WorkspaceLoadGate& gate, QWidget* content, QWidget* parent)
    : QDialog(parent), m_gate(gate), m_content(content), m_cover(new WorkspaceLoadShieldCover(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The sheet becomes the content's owner. The content joins the children after the cover, so it
    // is stacked above it until apply() raises the cover.
    m_content->setParent(this);
    layout->addWidget(m_content);
    m_cover->hide();
    connect(&m_gate, &WorkspaceLoadGate::loadingChanged, this, &ShieldedSheet::apply);
    apply(m_gate.isLoading());
}

void ShieldedSheet::apply(bool loading)
{
    m_shielded = loading;
    // Disabling the content reaches its descendants too. When it is enabled again, children that
    // were disabled on their own stay disabled, but the content's own enabled state and accessible
    // description are overwritten here on each call.
    m_content->setEnabled(!loading);
    // Hidden from assistive technology while covered: the cover's texts are what is read.
    m_content->setAccessibleDescription(loading ? QStringLiteral("hidden") : QString());
    // The cover is not in the layout, so its size is set by hand, here and again in resizeEvent().
    m_cover->setGeometry(rect());
    m_cover->setVisible(loading);
    if (loading)
        m_cover->raise();
}

void ShieldedSheet::reject()
{
    if (m_shielded)
        return;
    QDialog::reject();
}

void ShieldedSheet::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open; otherwise the base class takes the close through
    // reject().
    if (m_shielded) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ShieldedSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_cover->setGeometry(rect());
}
