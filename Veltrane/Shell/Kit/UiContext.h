#pragma once

#include <QObject>

class QWidget;
class ReduceMotionSource;

// What a window tells the views inside it beyond the kit's palette (KitEnvironment): whether
// page headers draw compact, and whether motion is reduced. The window makes one as a child
// of its top widget; a view finds it through its parent chain.
class UiContext : public QObject
{
    Q_OBJECT

public:
    explicit UiContext(QWidget* window, const ReduceMotionSource* reduceMotion = nullptr);

    bool isCompact() const { return m_compact; }
    // Emits compactChanged only when the value changes.
    void setCompact(bool compact);
    bool reduceMotion() const;

    // The context of the nearest window above `widget` (the widget itself included) that has
    // one; null when none has.
    static UiContext* of(const QWidget* widget);

Q_SIGNALS:
    void compactChanged(bool compact);

private:
    const ReduceMotionSource* m_reduceMotion;
    bool m_compact = false;
};
