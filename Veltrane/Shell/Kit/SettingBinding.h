#pragma once

#include "Support/Json/RawValue.h"

#include <QComboBox>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QSpinBox;

// One member of a record-valued setting (for example a switch of the webhook settings): the
// binding reads the whole record, takes the member, and writes a copy with the member
// changed back through the setter.
struct SettingField
{
    QString name; // the member's JSON key, as the record stores it
    std::function<QVariant(const QVariant& record)> get;
    std::function<QVariant(const QVariant& record, const QVariant& member)> set;

    template<class Record, class Member>
    static SettingField of(Member Record::* member, const char* name)
    {
        return {QString::fromLatin1(name),
                [member](const QVariant& record) { return QVariant::fromValue(record.value<Record>().*member); },
                [member](const QVariant& record, const QVariant& value) {
                    Record copy = record.value<Record>();
                    copy.*member = value.value<Member>();
                    return QVariant::fromValue(copy);
                }};
    }
};

// Ties one control to one property of the settings object, for the life of the control
// (the binding is the control's child). The control is built once and never rebuilt: a
// change of the setting, from anywhere, is shown in it under a QSignalBlocker (so showing
// it writes nothing), and a user action writes through the property's setter, after which
// the control shows what the setter kept (a clamped or refused value included).
//
// The control carries what it is bound to as dynamic properties, which the window tests
// read to work every bound control from the keyboard: the property name, the setting's
// title, the user-defaults key it is stored under (the property name unless told
// otherwise) and, for a record's member, the member's key.
class SettingBinding : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* propertyTag = "settingProperty";
    static constexpr const char* titleTag = "settingTitle";
    static constexpr const char* keyTag = "settingKey";
    static constexpr const char* fieldTag = "settingField";

    struct Target
    {
        Target(QObject* settingsObject, const char* propertyName, QString shownTitle,
               std::optional<QString> defaultsKey = std::nullopt, std::optional<SettingField> member = std::nullopt)
            : settings(settingsObject),
              property(propertyName),
              title(std::move(shownTitle)),
              key(std::move(defaultsKey)),
              field(std::move(member))
        {
        }

        QObject* settings;
        const char* property;       // a Q_PROPERTY with a setter and a change signal
        QString title;              // the setting's title as shown
        std::optional<QString> key; // the defaults key when it differs from the property name
        std::optional<SettingField> field;
    };

    QWidget* control() const { return m_control; }
    // The bound value: the property's, or the member's of it.
    QVariant value() const;

public Q_SLOTS:
    // Shows the current value in the control without writing it.
    void refresh();

protected:
    // Throws std::logic_error for a property the settings object lacks, or one without a
    // setter or a change signal: a binding to nothing is a programming error.
    SettingBinding(QWidget* control, Target target);
    // Writes through the setter, then shows what the setting kept.
    void write(const QVariant& value);
    virtual void show(const QVariant& value) = 0;

private:
    QWidget* m_control;
    QPointer<QObject> m_settings;
    QMetaProperty m_property;
    std::optional<SettingField> m_field;
};

// A checkable button (a switch, a check box): checked = the Boolean setting.
class ToggleBinding : public SettingBinding
{
    Q_OBJECT
public:
    ToggleBinding(QAbstractButton* button, Target target);

protected:
    void show(const QVariant& value) override;
};

// A pop-up of choices. Each item holds its value under valueRole and the form the user
// defaults store it in under rawValueRole (addChoice fills both). A stored value that no
// item holds selects nothing and writes nothing.
class ChoiceBinding : public SettingBinding
{
    Q_OBJECT
public:
    static constexpr int valueRole = Qt::UserRole;
    static constexpr int rawValueRole = Qt::UserRole + 1;

    ChoiceBinding(QComboBox* comboBox, Target target);

    template<RawRepresentable E>
    static void addChoice(QComboBox* comboBox, E value, const QString& title)
    {
        addChoice(comboBox, QVariant::fromValue(value), RawValues::text(value), title);
    }
    static void addChoice(QComboBox* comboBox, const QVariant& value, const QVariant& rawValue, const QString& title);

protected:
    void show(const QVariant& value) override;

private:
    QComboBox* m_comboBox;
};

// A number field: its value = the whole-number setting.
class NumberBinding : public SettingBinding
{
    Q_OBJECT
public:
    NumberBinding(QSpinBox* spinBox, Target target);

protected:
    void show(const QVariant& value) override;

private:
    QSpinBox* m_spinBox;
};

// A one-line text field: the text as typed = the text setting, written at every edit.
class TextBinding : public SettingBinding
{
    Q_OBJECT
public:
    TextBinding(QLineEdit* lineEdit, Target target);

protected:
    void show(const QVariant& value) override;

private:
    QLineEdit* m_lineEdit;
};
