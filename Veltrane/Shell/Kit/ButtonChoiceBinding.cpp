#include "Shell/Kit/ButtonChoiceBinding.h"

#include <QAbstractButton>
#include <QButtonGroup>

#include <algorithm>

ButtonChoiceBinding::ButtonChoiceBinding(QAbstractButton* button, Target target, const QVariant& value,
                                         const QVariant& rawValue)
    : SettingBinding(button, std::move(target)), m_button(button), m_value(value)
{
    button->setCheckable(true);
    // The arrow keys move only to buttons that are tab stops, unless the buttons are
    // auto-exclusive: so they are, and the group still decides which ones belong together.
    if (button->group())
        button->setAutoExclusive(true);
    button->setProperty(rawValueTag, rawValue);
    connect(button, &QAbstractButton::clicked, this, [this] { write(m_value); });
    refresh();
    // An option added after the chosen one is no tab stop of its own either.
    const QButtonGroup* group = button->group();
    if (group && group->exclusive() && group->checkedButton() && group->checkedButton() != button
        && button->focusPolicy() != Qt::NoFocus)
        button->setFocusPolicy(Qt::FocusPolicy(button->focusPolicy() & ~Qt::TabFocus));
}

void ButtonChoiceBinding::show(const QVariant& value)
{
    if (value == m_value) {
        m_button->setChecked(true);
        giveTabStop();
        return;
    }
    // In an exclusive group the option that takes over unchecks this one; alone, it does so
    // itself (a checked button of an exclusive group refuses to be unchecked directly).
    const QButtonGroup* group = m_button->group();
    if (!group || !group->exclusive())
        m_button->setChecked(false);
}

void ButtonChoiceBinding::giveTabStop()
{
    // Tab stops once in a group, at its chosen option, as it does at a chosen radio button.
    // While a button of the group has focus Qt keeps the stop on that one.
    const QButtonGroup* group = m_button->group();
    if (!group || !group->exclusive())
        return;
    const QList<QAbstractButton*> buttons = group->buttons();
    if (std::any_of(buttons.begin(), buttons.end(), [](const QAbstractButton* b) { return b->hasFocus(); }))
        return;
    for (QAbstractButton* button : buttons) {
        const Qt::FocusPolicy policy = button->focusPolicy();
        if (policy == Qt::NoFocus)
            continue;
        button->setFocusPolicy(button == m_button ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                                  : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
}
