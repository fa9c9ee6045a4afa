// A number read from an edit field, converted on the first read after the
// field's text changed and kept until it changes again. The run loop reads two
// fields before every instruction; a conversion each time would cost more than
// the instruction. Every change of the text, typed, pasted or set from code,
// emits textChanged, so a read always sees the text the field holds then, and
// a text that does not convert is converted anew, and fails, at every read.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QString>

template <typename T> class FieldValue {
public:
    using Convert = T (*)(const QString &text);

    explicit FieldValue(Convert conversion) : convert(conversion) {}
    ~FieldValue() { QObject::disconnect(changed); }
    FieldValue(const FieldValue &) = delete;
    FieldValue &operator=(const FieldValue &) = delete;

    // Reads `edit` from now on; it must outlive this object or the next watch.
    void watch(QLineEdit *edit) {
        QObject::disconnect(changed);
        field = edit;
        known = false;
        changed = QObject::connect(field, &QLineEdit::textChanged, [this] { known = false; });
    }

    // The field's value, or the conversion's error.
    T value() {
        if (!known) [[unlikely]]
            reconvert();
        return kept;
    }

private:
    [[gnu::noinline]] void reconvert() {
        kept = convert(field->text());
        known = true;
    }

    QLineEdit *field = nullptr;
    Convert convert;
    T kept{};
    bool known = false;
    QMetaObject::Connection changed;
};
