#pragma once

#include "Shell/Kit/SettingBinding.h"

class QAbstractButton;

// One option of an exclusive choice (a segment of a segmented picker, one tile of a row of
// tiles): the button is checked while the setting holds `value`, and pressing it writes
// `value` again even when it is already checked, so a press always stores. The buttons of
// one setting sit in one exclusive QButtonGroup, which unchecks the others and lets the
// arrow keys move among them; Tab stops at the chosen one. The button carries the stored form under rawValueTag for the
// window tests, as a pop-up item does.
class ButtonChoiceBinding : public SettingBinding
{
    Q_OBJECT

public:
    static constexpr const char* rawValueTag = "settingRawValue";

    ButtonChoiceBinding(QAbstractButton* button, Target target, const QVariant& value, const QVariant& rawValue);

    template<RawRepresentable E>
    static ButtonChoiceBinding* bind(QAbstractButton* button, Target target, E value)
    {
        return new ButtonChoiceBinding(button, std::move(target), QVariant::fromValue(value),
                                       QVariant(RawValues::text(value)));
    }

protected:
    void show(const QVariant& value) override;

private:
    void giveTabStop();

    QAbstractButton* m_button;
    QVariant m_value;
};
