#pragma once

#include "Shell/Kit/ButtonChoiceBinding.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A row of segments of which exactly one is chosen, at its natural width: an exclusive
// group of checkable buttons on one rounded track. Where the row does not fit the width
// the segments stand in a column instead, so long titles are never cut. Tab reaches every segment, the arrow keys
// move to the next one and choose it, Space chooses the focused one. Each segment is bound
// to one value of the setting (ButtonChoiceBinding); the picker itself holds no value.
class SegmentedPicker : public QWidget
{
    Q_OBJECT

public:
    // `title`: the picker's name for assistive technology (its label is not shown).
    explicit SegmentedPicker(const QString& title, QWidget* parent = nullptr);

    // A segment for `value` of the setting `target`, titled `text`.
    template<RawRepresentable E>
    QAbstractButton* addOption(const SettingBinding::Target& target, E value, const QString& text)
    {
        QAbstractButton* segment = addSegment(text);
        ButtonChoiceBinding::bind(segment, target, value);
        return segment;
    }

    QList<QAbstractButton*> segments() const;
    QAbstractButton* checkedSegment() const;

    bool isStacked() const { return m_stacked; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAbstractButton* addSegment(const QString& text);
    int rowWidth() const;
    int columnWidth() const;
    void placeSegments();

    QButtonGroup* m_group;
    bool m_stacked = false;
};
