/*
 * Turns a value tree into a complete binary property list in memory. encode() has add() walk the
 * tree, which stores one finished byte string per object, and then lays out the header, the
 * objects, the table of their offsets and the trailer. add() calls itself for children and writes
 * the numbers it gets back into the parent's bytes. Equal values are not shared; each occurrence
 * becomes an object of its own.
 */
#pragma once

#include "Automation/PropertyListValue.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <cstring>

// Writes small value trees in the binary form ("bplist00"), for tests of the reader: one
// byte per object reference (fewer than 256 objects), two bytes per offset.
class BinaryPropertyList
{
public:
    static QByteArray encode(const PropertyListValue& root)
    {
        BinaryPropertyList writer;
        writer.add(root);
        QByteArray file = "bplist00";
        QList<quint64> offsets;
        for (const QByteArray& object : writer.m_objects) {
            // Offsets count from the start of the file, so the first object, right after the eight
            // header bytes, has offset 8.
            offsets.append(quint64(file.size()));
            file += object;
        }
        const quint64 tableOffset = quint64(file.size());
        for (const quint64 offset : offsets)
            file += bigEndian(offset, 2);
        // The trailer takes 32 bytes: 6 unused, 1, 1, 8, 8 and 8. A lone boolean gives 8 header
        // bytes, 1 object byte at offset 8, a 2-byte table at offset 9 and the trailer, 43 bytes
        // in all.
        file += QByteArray(6, '\0');
        file += char(2); // offset size
        file += char(1); // reference size
        file += bigEndian(quint64(offsets.size()), 8);
        file += bigEndian(0, 8); // the top object
        file += bigEndian(tableOffset, 8);
        return file;
    }

    static QByteArray bigEndian(quint64 value, int size)
    {
        QByteArray bytes(size, '\0');
        // Fills from the last byte backwards: 300 in two bytes is 0x012C, so 0x2C goes to index 1
        // and then 0x01 to index 0. Higher bytes that do not fit are cut off.
        for (int index = size - 1; index >= 0; --index) {
            bytes[index] = char(value & 0xFF);
            value >>= 8;
        }
        return bytes;
    }

private:
    static QByteArray marker(quint8 kind, qsizetype count)
    {
        if (count < 15)
            return QByteArray(1, char((kind << 4) | count));
        // The low half 0x0F says that the count follows as an integer object. An ASCII string of 3
        // characters starts with 0x53, one of 20 with 0x5F 0x10 0x14, one of 300 with 0x5F 0x11
        // 0x01 0x2C.
        QByteArray bytes(1, char((kind << 4) | 0x0F));
        if (count < 256)
            return bytes + char(0x10) + char(count);
        return bytes + char(0x11) + bigEndian(quint64(count), 2);
    }

    int add(const PropertyListValue& value)
    {
        const int index = int(m_objects.size());
        // Reserves the slot before any child is added, so a parent is numbered ahead of its
        // children and the root gets 0, as the trailer states.
        m_objects.append(QByteArray());
        QByteArray bytes;
        switch (value.type()) {
        case PropertyListValue::Type::boolean:
            bytes = QByteArray(1, value.toBoolean() ? char(0x09) : char(0x08));
            break;
        case PropertyListValue::Type::integer: {
            const auto number = quint64(value.toInteger());
            if (value.toInteger() >= 0 && number < 256)
                bytes = QByteArray(1, char(0x10)) + bigEndian(number, 1);
            else if (value.toInteger() >= 0 && number < 65536)
                bytes = QByteArray(1, char(0x11)) + bigEndian(number, 2);
            else
                bytes = QByteArray(1, char(0x13)) + bigEndian(number, 8);
            break;
        }
        case PropertyListValue::Type::string: {
            const QString& text = value.toString();
            bool ascii = true;
            for (const QChar character : text)
                ascii = ascii && character.unicode() < 0x80;
            if (ascii) {
                bytes = marker(0x5, text.size()) + text.toLatin1();
            } else {
                // The count is in UTF-16 units, not bytes, so a character outside the basic plane
                // counts as two.
                bytes = marker(0x6, text.size());
                for (const QChar character : text)
                    bytes += bigEndian(character.unicode(), 2);
            }
            break;
        }
        case PropertyListValue::Type::data: bytes = marker(0x4, value.toData().size()) + value.toData(); break;
        case PropertyListValue::Type::array: {
            QByteArray references;
            for (const PropertyListValue& element : value.toArray())
                references += char(add(element));
            bytes = marker(0xA, value.toArray().size()) + references;
            break;
        }
        case PropertyListValue::Type::dictionary: {
            QByteArray keys;
            QByteArray values;
            // Adds each key and its value in turn, but the format wants all key references first.
            // Two entries with plain values under the root are numbered 1 to 4 and give 0xD2, 1,
            // 3, 2, 4.
            for (auto entry = value.toDictionary().cbegin(); entry != value.toDictionary().cend(); ++entry) {
                keys += char(add(PropertyListValue::string(entry.key())));
                values += char(add(entry.value()));
            }
            bytes = marker(0xD, value.toDictionary().size()) + keys + values;
            break;
        }
        case PropertyListValue::Type::real:
        case PropertyListValue::Type::date: {
            const double number = value.toReal();
            quint64 raw = 0;
            // Copies the bit pattern unchanged; bigEndian() then works on the number, so the
            // result does not depend on the host's byte order.
            std::memcpy(&raw, &number, sizeof raw);
            bytes = QByteArray(1, value.type() == PropertyListValue::Type::date ? char(0x33) : char(0x23))
                + bigEndian(raw, 8);
            break;
        }
        }
        // Stored by index, since the recursive calls append to the list and could invalidate a
        // reference taken earlier.
        m_objects[index] = bytes;
        return index;
    }

    // The position in this list is the object's number, in references as well as in the offset
    // table.
    QList<QByteArray> m_objects;
};
