/*
 * Keeps state shared by the views of one window and lets them find it by walking up their parents.
 * The context is a child of the window's widget, so it is destroyed with it.
 */
#include "Shell/Kit/UiContext.h"

#include "Platform/ReduceMotion.h"

#include <QWidget>

UiContext::UiContext(QWidget* window, const ReduceMotionSource* reduceMotion)
    : QObject(window), m_reduceMotion(reduceMotion)
{
    setObjectName(QStringLiteral("UiContext"));
}

void UiContext::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    Q_EMIT compactChanged(m_compact);
}

bool UiContext::reduceMotion() const
{
    // Without a source, motion counts as not reduced.
    return m_reduceMotion && m_reduceMotion->reduceMotion();
}

UiContext* UiContext::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* context = w->findChild<UiContext*>(QString(), Qt::FindDirectChildrenOnly))
            return context;
    }
    return nullptr;
}
