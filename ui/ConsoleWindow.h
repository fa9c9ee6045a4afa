// The program's console: a window of its own beside the form, with what the
// program writes and a line to type what it reads. The machine writes and
// reads through it at any time; the form shows the gathered output once per
// run tick or step, so a program that prints in a tight loop costs one
// append per tick.
#pragma once

#include "Assembler.h"
#include "Environment.h"

#include <QStringDecoder>
#include <QTextCharFormat>
#include <QWidget>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;

class ConsoleWindow : public QWidget, public env::Console {
    Q_OBJECT

public:
    explicit ConsoleWindow(QWidget *owner);

    void write(int fd, std::string_view bytes) override;
    Input read(std::string &into) override;

    // What the program wrote since the last call, appended to the view. The
    // first output of a run opens the window (without taking the focus).
    void showOutput();
    // The program waits for a line: the window comes to the front and says
    // so, the focus on the input line.
    void showWaiting();
    void stopWaiting();
    bool isWaiting() const { return waiting; }
    // Lines of the console's own, after the program's output.
    void showExit(int32_t status);
    void showDetail(const QString &detail);
    // A new run (a load, Reset): the view emptied, typed input not yet read
    // and the end of input dropped.
    void newRun();
    // By the form's key: shown beside `main`, to the front.
    void open(const QWidget &main);

    // A test's input, typed ahead as a whole and then ended, as the test
    // gave it; shown as typed input.
    void giveAhead(const std::string &input);

    // The program went back to where it had written `written` bytes: the
    // output after them goes, and so do the notes of its exit or error;
    // what the user typed stays shown (its input was given back and is read
    // again), in the order it was typed.
    void cutOutput(uint64_t written);

    env::Convention convention() const { return chosen; }
    void useConvention(env::Convention c); // as chosen in the menu
    // The assembly source's dialect, chosen in the same menu (Venus' calls
    // choose Venus' dialect too) and remembered with the convention.
    assembler::Dialect dialect() const { return chosenDialect; }
    void useDialect(assembler::Dialect d); // as chosen in the menu
    QMenu *contextMenu();                  // the view's context menu, the caller's to delete
    bool saveOutput();                     // "Save output as..."; false when nothing was saved

    QPlainTextEdit *view;
    QLabel *prompt;
    QLineEdit *input;
    QAction *actClear, *actSave;
    QActionGroup *conventions;
    QActionGroup *dialects;

    // What the view keeps: the newest characters, trimmed by whole lines.
    static constexpr int keptCharacters = 2 * 1024 * 1024;
    // The longest line a block of the view holds (see append).
    static constexpr qsizetype longestLine = 4096;
    static constexpr int continuation = 1; // a block's user state

signals:
    // A line (or the end of input) was given: a waiting program goes on.
    void inputGiven();
    void conventionChosen(env::Convention convention);
    void dialectChosen(assembler::Dialect dialect);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enterLine();
    void endInput();
    void append(const QString &text, const QTextCharFormat &format);
    void trim();
    void dropOldest(size_t keep); // of the pending output, the newest `keep` bytes kept
    void openQuietly();
    void chooseConvention(env::Convention c);
    void clearView();

    // What the view holds, piece by piece, so that output can be cut back:
    // where each piece begins in the document and what it is. The program's
    // output keeps its bytes and their count before it; typed input and the
    // notes about input keep their text, to be shown again after a cut.
    enum class Kind { Output, Typed, InputNote, Note };
    struct Shown {
        Kind kind;
        int position;
        uint64_t before = 0; // output bytes written before this piece
        int fd = 1;
        std::string bytes; // Output
        QString text;      // Typed, InputNote and Note
        bool whole = true; // false: trimmed at the front, its bytes no longer all shown
    };
    std::vector<Shown> shown;
    uint64_t written = 0; // output bytes given to the console this run
    void record(Kind kind, const QString &text, int fd = 1, std::string bytes = {});
    void note(const QString &line, Kind kind = Kind::Note); // on a line of its own
    void chooseDialect(assembler::Dialect d);

    // Output not shown yet, in the order written; bounded as the view is.
    struct Piece {
        int fd;
        std::string bytes;
        uint64_t before = 0; // output bytes written before it
    };
    std::vector<Piece> pending;
    size_t pendingBytes = 0;
    // UTF-8 may be split between two writes: each stream decodes on.
    QStringDecoder outDecoder{QStringDecoder::Utf8}, errDecoder{QStringDecoder::Utf8};
    QTextCharFormat outFormat, errFormat, typedFormat, noteFormat;

    std::string typed; // entered, not yet read by the program
    bool inputEnded = false;
    bool waiting = false;
    bool openedThisRun = false;
    env::Convention chosen = env::Convention::Standard;
    assembler::Dialect chosenDialect = assembler::Dialect::Gnu;
};
