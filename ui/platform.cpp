/*
 * Platform services for the window, each in one place: message boxes, exception guarding, integer
 * parsing, time stamps, an event-loop pass, a display check, file dialogs and the save question.
 * The boxes, the two file dialogs and the save question each check a function-valued hook first
 * (boxRecorder, fileChooser, saveFileChooser, saveQuestion). While a hook is set it answers in
 * place of the modal Qt dialog; an empty function brings the dialog back. guarded funnels every
 * escaping exception into showError, so handlers that connectHandler wraps never throw into Qt.
 */
#include "platform.h"

#include "Exception.h"
#include "HexDigit.h"

#include <QApplication>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QTime>

namespace platform {

namespace {

BoxRecorder boxRecorder;

void show(Box box, const QString &text) {
    if (boxRecorder) {
        boxRecorder(box, text);
        return;
    }
    // The box is modal over the active window, so exec returns only after the user closes it.
    QMessageBox dialog(box == Box::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                       QCoreApplication::applicationName(), text, QMessageBox::Ok,
                       QApplication::activeWindow());
    dialog.exec();
}

int digitValue(QChar c, int base) {
    const int d = hexDigitValue(c.unicode());
    // Any digit value at or above the base becomes -1, which strToInt rejects.
    return d < base ? d : -1;
}

} // namespace

void setBoxRecorder(BoxRecorder recorder) {
    boxRecorder = std::move(recorder);
}

QString errorBoxText(const QString &message) {
    // Characters with codes at or below '.' include space, '!', ',', '-' and '.', so "Done!" stays
    // as it is and "Failed" becomes "Failed.".
    if (message.isEmpty() || message.back().unicode() <= u'.') return message;
    return message + QLatin1Char('.');
}

void showError(const QString &message) {
    show(Box::Error, errorBoxText(message));
}

void showMessage(const QString &text) {
    show(Box::Plain, text);
}

void guarded(const std::function<void()> &action) {
    try {
        action();
    } catch (const Exception &e) {
        showError(QString::fromStdString(e.Message()));
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // An unknown exception carries no text, so an empty box is shown, and errorBoxText leaves
        // it without a full stop.
        showError(QString());
    }
}

int32_t strToInt(const QString &text) {
    const auto invalid = [&text] {
        return Exception(
            QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    };
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Only spaces are skipped, and only before the number.
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    int base = 10;
    if (i < n && (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') ||
                  text[i] == QLatin1Char('X'))) {
        base = 16;
        i += 1;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // With nothing left to read, as in "", "-" or "$", no digit exists, so the text is rejected.
    if (i == n) throw invalid();
    // Hex takes any 32-bit pattern; decimal must fit the signed range.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFu : 0x80000000u;
    uint64_t value = 0;
    for (; i < n; ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0) throw invalid();
        value = value * uint64_t(base) + uint64_t(d);
        if (value > limit) throw invalid();
    }
    // A positive decimal must still fit in int32: "2147483648" fails and "2147483647" passes.
    if (base == 10 && !negative && value > 0x7FFFFFFFu) throw invalid();
    const auto bits = uint32_t(value);
    // Negation is done in unsigned arithmetic. "-2147483648" gives bits 0x80000000, negated to
    // itself, which is INT32_MIN. "-$1" gives -1, and "$FFFFFFFF" also gives -1 through the int32
    // conversion.
    return int32_t(negative ? 0u - bits : bits);
}

QString timeSeparator(const QLocale &locale) {
    // QLocale has no accessor for it: take what stands between the hours and
    // the minutes of the locale's time format, quotes dropped.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    qsizetype i = 0;
    // The hours are matched in either case. The loop then collects up to the first lowercase 'm',
    // so "HH:mm:ss" yields ":". With no 'h' the result is empty, and with no 'm' the separator
    // runs to the end of the format.
    while (i < format.size() && format[i].toLower() != QLatin1Char('h'))
        ++i;
    while (i < format.size() && format[i].toLower() == QLatin1Char('h'))
        ++i;
    QString separator;
    for (; i < format.size() && format[i] != QLatin1Char('m'); ++i)
        if (format[i] != QLatin1Char('\'')) separator += format[i];
    return separator;
}

QString timeStamp(const QTime &time, const QString &sep) {
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Fields are zero-padded: 9:05:03.007 with ":" gives "09:05:03,007".
    return two(time.hour()) + sep + two(time.minute()) + sep + two(time.second()) +
           QLatin1Char(',') + QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
}

void processMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QString missingDisplay(const QProcessEnvironment &environment) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Either variable set means a display exists, whatever QT_QPA_PLATFORM says.
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty() ||
        !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return {};
    // Without a choice, Qt takes X or Wayland. A list ("wayland;xcb") is
    // tried in order, and a name may carry options after a colon.
    const QString chosen = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (!chosen.isEmpty()) {
        for (const QString &entry : chosen.split(QLatin1Char(';'))) {
            const QString name = entry.section(QLatin1Char(':'), 0, 0);
            // The first entry that names neither X nor Wayland, such as "offscreen", means no
            // display is needed. "wayland-egl:opt" has the name "wayland-egl", so the loop goes on
            // to the next entry.
            if (name != QLatin1String("xcb") && !name.startsWith(QLatin1String("wayland")))
                return {};
        }
    }
    return QStringLiteral("tarnwick: no display to open the window on (neither DISPLAY nor "
                          "WAYLAND_DISPLAY is set); start it from a desktop session, or under a "
                          "virtual X server: xvfb-run -a tarnwick");
#else
    Q_UNUSED(environment);
    return {};
#endif
}

namespace {
FileChooser fileChooser, saveFileChooser;
SaveQuestion saveQuestion;
} // namespace

void setFileChooser(FileChooser chooser) {
    fileChooser = std::move(chooser);
}

QString chooseFileToOpen(QWidget *parent, const QString &directory, const QString &caption,
                         const QString &filter) {
    if (fileChooser) return fileChooser();
    // A caption brings the caller's filter with it; without a caption the program filter is used,
    // even if a filter was passed.
    if (!caption.isEmpty()) return QFileDialog::getOpenFileName(parent, caption, directory, filter);
    return QFileDialog::getOpenFileName(
        parent, QStringLiteral("Open a program"), directory,
        QStringLiteral("Programs (*.lst *.txt *.dis *.elf *.s *.asm);;All files (*)"));
}

void setSaveFileChooser(FileChooser chooser) {
    saveFileChooser = std::move(chooser);
}

QString chooseFileToSave(QWidget *parent, const QString &suggested, const QString &caption,
                         const QString &filter) {
    if (saveFileChooser) return saveFileChooser();
    // Without a caption, the caller's filter is ignored and the source filters are used.
    if (caption.isEmpty())
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save the source"), suggested,
                                            QStringLiteral("Assembly source (*.s *.asm);;Listings "
                                                           "(*.lst *.txt *.dis);;All files (*)"));
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

void setSaveQuestion(SaveQuestion answer) {
    saveQuestion = std::move(answer);
}

SaveChoice askToSave(QWidget *parent, const QString &text) {
    if (saveQuestion) return saveQuestion(text);
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save: return SaveChoice::Save;
    case QMessageBox::Discard: return SaveChoice::Discard;
    // Cancel, the Escape key and any other way of closing the box all mean Cancel.
    default: return SaveChoice::Cancel;
    }
}

} // namespace platform
