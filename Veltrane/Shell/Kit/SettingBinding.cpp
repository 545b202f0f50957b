/*
 * Keeps a control and a settings property in step, in both directions. A user's action reaches
 * write, which goes through the property's setter and then refreshes; a change signal from the
 * settings reaches refresh directly. Refreshing reads the property and hands it to the subclass's
 * show with the control's signals blocked, which is what stops the two directions from feeding
 * each other. Each subclass connects its control and makes the first refresh itself.
 */
#include "Shell/Kit/SettingBinding.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <stdexcept>
#include <string>

SettingBinding::SettingBinding(QWidget* control, Target target)
    : QObject(control), m_control(control), m_settings(target.settings), m_field(std::move(target.field))
{
    // Checked before the first use of the pointer below; the property checks follow in the order
    // in which they depend on each other.
    if (!target.settings)
        throw std::logic_error("a setting binding needs a settings object");
    const QMetaObject* meta = target.settings->metaObject();
    const int index = meta->indexOfProperty(target.property);
    if (index < 0)
        throw std::logic_error(std::string("no setting property ") + target.property);
    m_property = meta->property(index);
    if (!m_property.isWritable() || !m_property.hasNotifySignal())
        throw std::logic_error(std::string("the setting property ") + target.property
                               + " has no setter or no change signal");

    const QString property = QString::fromLatin1(target.property);
    control->setProperty(propertyTag, property);
    control->setProperty(titleTag, target.title);
    control->setProperty(keyTag, target.key.value_or(property));
    if (m_field)
        control->setProperty(fieldTag, m_field->name);

    // The notify signal is known only at run time as a QMetaMethod, so the slot must be one too.
    // It is found by its signature as text: renaming refresh or giving it a parameter breaks this
    // lookup without a compile error.
    const int refreshIndex = metaObject()->indexOfSlot("refresh()");
    QObject::connect(target.settings, m_property.notifySignal(), this, metaObject()->method(refreshIndex));
}

QVariant SettingBinding::value() const
{
    // The QPointer turns null once the settings object is destroyed; a control that outlives it
    // then reads an invalid value.
    if (!m_settings)
        return {};
    const QVariant whole = m_property.read(m_settings);
    return m_field ? m_field->get(whole) : whole;
}

void SettingBinding::refresh()
{
    if (!m_settings)
        return;
    // Without the blocker, setting the control would emit its change signal and write the shown
    // value straight back.
    const QSignalBlocker blocker(m_control);
    show(value());
}

void SettingBinding::write(const QVariant& value)
{
    if (!m_settings)
        return;
    // For a member, the record is read afresh at this moment, so its other members keep their
    // current values.
    QVariant written = m_field ? m_field->set(m_property.read(m_settings), value) : value;
    // Controls deliver their own types: a number arrives as qint64 and is converted here if the
    // property is, say, an int.
    if (written.metaType() != m_property.metaType())
        written.convert(m_property.metaType());
    m_property.write(m_settings, written);
    // The setter may have clamped or refused the value, without a change signal.
    refresh();
}

ToggleBinding::ToggleBinding(QAbstractButton* button, Target target) : SettingBinding(button, std::move(target))
{
    button->setCheckable(true);
    connect(button, &QAbstractButton::toggled, this, [this](bool on) { write(on); });
    // Called here and not in the base constructor, where the pure virtual show has no override to
    // run yet.
    refresh();
}

void ToggleBinding::show(const QVariant& value)
{
    static_cast<QAbstractButton*>(control())->setChecked(value.toBool());
}

ChoiceBinding::ChoiceBinding(QComboBox* comboBox, Target target)
    : SettingBinding(comboBox, std::move(target)), m_comboBox(comboBox)
{
    connect(comboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means that nothing is selected, and there is no item to take a value from.
        if (index >= 0)
            write(m_comboBox->itemData(index, valueRole));
    });
    refresh();
}

// Fill the box before binding it: adding the first item to an empty box makes it current, which a
// bound box would treat as a choice and write.
void ChoiceBinding::addChoice(QComboBox* comboBox, const QVariant& value, const QVariant& rawValue,
                              const QString& title)
{
    comboBox->addItem(title);
    const int index = comboBox->count() - 1;
    comboBox->setItemData(index, value, valueRole);
    comboBox->setItemData(index, rawValue, rawValueRole);
}

void ChoiceBinding::show(const QVariant& value)
{
    // Stays -1 when no item matches, which clears the selection; among equal values the first item
    // wins.
    int found = -1;
    for (int i = 0; i < m_comboBox->count(); ++i) {
        if (m_comboBox->itemData(i, valueRole) == value) {
            found = i;
            break;
        }
    }
    m_comboBox->setCurrentIndex(found);
}

NumberBinding::NumberBinding(QSpinBox* spinBox, Target target)
    : SettingBinding(spinBox, std::move(target)), m_spinBox(spinBox)
{
    connect(spinBox, &QSpinBox::valueChanged, this, [this](int value) { write(QVariant(qint64(value))); });
    refresh();
}

void NumberBinding::show(const QVariant& value)
{
    // Clamps in 64 bits before narrowing, as a cast first could turn 4294967301 into 5. With a
    // range of 1 to 10, a stored 25 is shown as 10 while the setting keeps 25.
    m_spinBox->setValue(int(std::clamp<qint64>(value.toLongLong(), m_spinBox->minimum(), m_spinBox->maximum())));
}

TextBinding::TextBinding(QLineEdit* lineEdit, Target target)
    : SettingBinding(lineEdit, std::move(target)), m_lineEdit(lineEdit)
{
    // Unlike textChanged, textEdited is emitted only for the user's edits and not for setText.
    connect(lineEdit, &QLineEdit::textEdited, this, [this](const QString& text) { write(text); });
    refresh();
}

void TextBinding::show(const QVariant& value)
{
    // Only a change from elsewhere moves the text: an edit's own echo keeps the cursor.
    const QString text = value.toString();
    if (m_lineEdit->text() != text)
        m_lineEdit->setText(text);
}
