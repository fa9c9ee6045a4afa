// The little the window needs from its platform: the two message boxes, the
// guard that keeps exceptions inside an event handler, the decimal conversion
// of the block fields, the log's time stamp and a pass of the event loop.
#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QProcessEnvironment;
class QTime;
class QWidget;

namespace platform {

enum class Box { Error, Plain };

// Receives every box instead of the screen while set (tests record them);
// an empty function brings the real, modal boxes back.
using BoxRecorder = std::function<void(Box box, const QString &text)>;
void setBoxRecorder(BoxRecorder recorder);

// The error box's text: a full stop is appended unless the message is empty
// or its last character's code is at most that of '.'.
QString errorBoxText(const QString &message);

// The standard error box: application name as caption, error icon, OK.
void showError(const QString &message);
// The plain message box: no icon, the text as given.
void showMessage(const QString &text);

// Runs an action and shows whatever it lets escape in the error box.
void guarded(const std::function<void()> &action);

// Connects a signal to a form handler that takes its sender. Exceptions never
// cross Qt's event dispatch: the guard stops and shows them here.
template <typename Sender, typename Signal, typename Form>
void connectHandler(Sender *sender, Signal signal, Form *form, void (Form::*handler)(QObject *)) {
    QObject::connect(sender, signal, form,
                     [sender, form, handler] { guarded([&] { (form->*handler)(sender); }); });
}

// Signed 32-bit integer: optional leading spaces and sign, then decimal
// digits, or hex digits after "$", "x", "X", "0x" or "0X". Anything else
// raises "'<text>' is not a valid integer value".
int32_t strToInt(const QString &text);

// The locale's time separator; empty when the locale has none.
QString timeSeparator(const QLocale &locale);
// "hh:nn:ss,zzz" with the separator in place of ':'.
QString timeStamp(const QTime &time, const QString &separator = timeSeparator(QLocale::system()));

// Handles every pending event (input and painting) and returns.
void processMessages();

// Why the window cannot open in this environment, and how to run it instead:
// one line; empty when there is a display, or a Qt platform that needs none.
QString missingDisplay(const QProcessEnvironment &environment);

// The file a user picks to open, or empty when none. Tests replace the
// modal dialog with a chooser of their own; an empty function brings it back.
using FileChooser = std::function<QString()>;
void setFileChooser(FileChooser chooser);
// Without a caption and filter, the dialog opens a program.
QString chooseFileToOpen(QWidget *parent, const QString &directory,
                         const QString &caption = QString(), const QString &filter = QString());
// The file to save to, or empty when none; `suggested` names where to start.
// Without a caption and filter, the dialog saves the source.
void setSaveFileChooser(FileChooser chooser);
QString chooseFileToSave(QWidget *parent, const QString &suggested,
                         const QString &caption = QString(), const QString &filter = QString());

// The answer to "save the typed text before it is lost?". Tests answer in
// place of the modal box (and see its text); an empty function brings it back.
enum class SaveChoice { Save, Discard, Cancel };
using SaveQuestion = std::function<SaveChoice(const QString &text)>;
void setSaveQuestion(SaveQuestion answer);
SaveChoice askToSave(QWidget *parent, const QString &text);

} // namespace platform
