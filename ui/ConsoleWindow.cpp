#include "ConsoleWindow.h"

#include "Version.h"
#include "WindowPlacement.h"
#include "platform.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>

#include <iterator>
#include <utility>

namespace {

const char settingsKey[] = "consoleConvention";
const char title[] = TARNWICK_NAME " - console";
constexpr QSize preferredSize{640, 420};

const struct {
    env::Convention convention;
    const char *text;
    const char *what;
} conventionRows[] = {
    {env::Convention::Standard, "Calls: standard",
     "ecall: the call number in a7, arguments from a0 (RARS's and Linux's numbers)"},
    {env::Convention::Venus, "Calls: Venus", "ecall: the call number in a0, the argument in a1"},
    {env::Convention::None, "Calls: none", "ecall and ebreak do nothing"},
};

const char dialectKey[] = "consoleDialect";

const struct {
    assembler::Dialect dialect;
    const char *text;
    const char *what;
} dialectRows[] = {
    {assembler::Dialect::Gnu, "Assembly: GNU as", "Ctrl+B reads the source as GNU as does"},
    {assembler::Dialect::Rars, "Assembly: RARS",
     "RARS' macros, .eqv, blanks between operands, b; the program starts at its first "
     "instruction and ends with status 0 past its last"},
    {assembler::Dialect::Venus, "Assembly: Venus", "blanks between operands"},
};

assembler::Dialect rememberedDialect() {
    const QString name = QSettings().value(QLatin1String(dialectKey)).toString();
    return assembler::dialectNamed(name.toStdString()).value_or(assembler::Dialect::Gnu);
}

env::Convention rememberedConvention() {
    const QString name = QSettings().value(QLatin1String(settingsKey)).toString();
    return env::conventionNamed(name.toStdString()).value_or(env::Convention::Standard);
}

} // namespace

ConsoleWindow::ConsoleWindow(QWidget *owner) : QWidget(owner) {
    setObjectName(QStringLiteral("ConsoleWindow"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QLatin1String(title));
    // Output opens the window; the user's typing stays where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    view = new QPlainTextEdit(this);
    view->setObjectName(QStringLiteral("consoleView"));
    view->setReadOnly(true);
    view->setFont(fixed);
    view->setUndoRedoEnabled(false); // output is never undone, and an undo stack would keep it all
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = contextMenu();
        menu->exec(view->viewport()->mapToGlobal(at));
        delete menu;
    });

    prompt = new QLabel(this);
    prompt->setObjectName(QStringLiteral("consolePrompt"));
    input = new QLineEdit(this);
    input->setObjectName(QStringLiteral("consoleInput"));
    input->setFont(fixed);
    input->installEventFilter(this);
    input->setToolTip(QStringLiteral("A line and Enter: the program's input (typed ahead, it waits "
                                     "for the program's next read). Ctrl+D on an empty line ends "
                                     "the input."));
    connect(input, &QLineEdit::returnPressed, this, &ConsoleWindow::enterLine);
    prompt->setBuddy(input);

    auto *line = new QHBoxLayout;
    line->addWidget(prompt);
    line->addWidget(input, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(view, 1);
    layout->addLayout(line);

    errFormat.setForeground(QColor(0xA0, 0x00, 0x00));
    typedFormat.setFontWeight(QFont::Bold);
    noteFormat.setForeground(QColor(0x60, 0x60, 0x60));
    noteFormat.setFontItalic(true);

    actClear = new QAction(QStringLiteral("Clear"), this);
    connect(actClear, &QAction::triggered, this, &ConsoleWindow::clearView);
    actSave = new QAction(QStringLiteral("Save output as..."), this);
    connect(actSave, &QAction::triggered, this, &ConsoleWindow::saveOutput);
    conventions = new QActionGroup(this);
    chosen = rememberedConvention();
    for (const auto &row : conventionRows) {
        QAction *a = conventions->addAction(QLatin1String(row.text));
        a->setCheckable(true);
        a->setChecked(row.convention == chosen);
        a->setToolTip(QLatin1String(row.what));
        connect(a, &QAction::triggered, this, [this, c = row.convention] {
            chooseConvention(c);
            if (c == env::Convention::Venus) useDialect(assembler::Dialect::Venus);
        });
    }
    dialects = new QActionGroup(this);
    chosenDialect = rememberedDialect();
    for (const auto &row : dialectRows) {
        QAction *a = dialects->addAction(QLatin1String(row.text));
        a->setCheckable(true);
        a->setChecked(row.dialect == chosenDialect);
        a->setToolTip(QLatin1String(row.what));
        connect(a, &QAction::triggered, this, [this, d = row.dialect] { chooseDialect(d); });
    }
    stopWaiting();
}

void ConsoleWindow::write(int fd, std::string_view bytes) {
    if (bytes.empty()) return;
    if (pending.empty() || pending.back().fd != fd) pending.push_back({fd, {}, written});
    pending.back().bytes.append(bytes);
    pendingBytes += bytes.size();
    written += bytes.size();
    // Far more than the view keeps: the oldest output goes now, not at the tick.
    if (pendingBytes > size_t(keptCharacters) * 2) dropOldest(size_t(keptCharacters));
}

// Output that the view would trim at once is not shown at all.
void ConsoleWindow::dropOldest(size_t keep) {
    if (pendingBytes <= keep) return;
    size_t drop = pendingBytes - keep;
    auto kept = pending.begin();
    for (; kept != pending.end() && kept->bytes.size() <= drop; ++kept)
        drop -= kept->bytes.size();
    pending.erase(pending.begin(), kept);
    if (!pending.empty()) {
        pending.front().bytes.erase(0, drop);
        pending.front().before += drop;
    }
    pendingBytes = keep;
}

env::Console::Input ConsoleWindow::read(std::string &into) {
    if (!typed.empty()) {
        into += typed;
        typed.clear();
        return Input::More;
    }
    return inputEnded ? Input::End : Input::Wait;
}

void ConsoleWindow::showOutput() {
    if (pending.empty()) return;
    dropOldest(size_t(keptCharacters));
    std::vector<Piece> pieces;
    pieces.swap(pending);
    pendingBytes = 0;
    for (Piece &p : pieces) {
        QStringDecoder &decoder = p.fd == 2 ? errDecoder : outDecoder;
        const QString text =
            decoder.decode(QByteArrayView(p.bytes.data(), qsizetype(p.bytes.size())));
        record(Kind::Output, {}, p.fd, std::move(p.bytes));
        shown.back().before = p.before;
        append(text, p.fd == 2 ? errFormat : outFormat);
    }
    openQuietly();
}

void ConsoleWindow::append(const QString &text, const QTextCharFormat &format) {
    if (text.isEmpty()) return;
    // The view follows the output unless the user scrolled back to read.
    QScrollBar *bar = view->verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    QTextCursor end(view->document());
    end.movePosition(QTextCursor::End);
    // The text layout of a line costs its whole length at every change, so a
    // line longer than longestLine goes on in a block of its own, marked as
    // its continuation (Save joins them again).
    qsizetype lineLength = end.block().length() - 1;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n')) {
            lineLength = 0;
        } else if (++lineLength > longestLine) {
            end.insertText(text.mid(from, i - from), format);
            end.insertBlock();
            end.block().setUserState(continuation);
            from = i;
            lineLength = 1;
        }
    }
    end.insertText(from == 0 ? text : text.mid(from), format);
    trim();
    if (following) bar->setValue(bar->maximum());
}

// Trimmed by a quarter more than needed, so that a program printing without
// end pays for it once in many ticks.
void ConsoleWindow::trim() {
    QTextDocument *document = view->document();
    const int excess = document->characterCount() - keptCharacters;
    if (excess <= 0) return;
    const int target = excess + keptCharacters / 4;
    const int lineStart = document->findBlock(target).position();
    QTextCursor head(document);
    const int removed = lineStart >= excess ? lineStart : target;
    head.setPosition(removed, QTextCursor::KeepAnchor);
    head.removeSelectedText();
    // The pieces wholly removed go; the one cut at its front stays, marked.
    size_t first = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        shown[i].position -= removed;
        if (shown[i].position <= 0) first = i;
    }
    shown.erase(shown.begin(), shown.begin() + ptrdiff_t(first));
    if (!shown.empty() && shown.front().position < 0) {
        shown.front().position = 0;
        shown.front().whole = false;
    }
}

void ConsoleWindow::record(Kind kind, const QString &text, int fd, std::string bytes) {
    shown.push_back(
        {kind, view->document()->characterCount() - 1, written, fd, std::move(bytes), text, true});
}

void ConsoleWindow::clearView() {
    view->clear();
    shown.clear();
}

void ConsoleWindow::cutOutput(uint64_t to) {
    // Output not shown yet that lies beyond goes unseen.
    while (!pending.empty() && pending.back().before >= to) {
        pendingBytes -= pending.back().bytes.size();
        pending.pop_back();
    }
    if (!pending.empty() && pending.back().before + pending.back().bytes.size() > to) {
        Piece &p = pending.back();
        pendingBytes -= p.bytes.size() - size_t(to - p.before);
        p.bytes.resize(size_t(to - p.before));
    }
    written = std::min(written, to);
    showOutput();
    // Everything after the last piece of output that ends by `to`.
    size_t from = shown.size();
    while (from > 0 && !(shown[from - 1].kind == Kind::Output &&
                         shown[from - 1].before + shown[from - 1].bytes.size() <= to))
        --from;
    if (from == shown.size()) return;
    std::vector<Shown> tail(std::make_move_iterator(shown.begin() + ptrdiff_t(from)),
                            std::make_move_iterator(shown.end()));
    shown.erase(shown.begin() + ptrdiff_t(from), shown.end());
    QTextCursor cut(view->document());
    cut.setPosition(tail.front().position);
    cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    outDecoder.resetState();
    errDecoder.resetState();
    for (Shown &piece : tail) {
        switch (piece.kind) {
        case Kind::Output: {
            // Only the piece the cut falls in keeps its first bytes; a piece
            // trimmed at its front has no known first bytes left.
            if (piece.before >= to || !piece.whole) break;
            piece.bytes.resize(size_t(to - piece.before));
            QStringDecoder &decoder = piece.fd == 2 ? errDecoder : outDecoder;
            const QString text =
                decoder.decode(QByteArrayView(piece.bytes.data(), qsizetype(piece.bytes.size())));
            const uint64_t before = piece.before;
            record(Kind::Output, {}, piece.fd, std::move(piece.bytes));
            shown.back().before = before;
            append(text, piece.fd == 2 ? errFormat : outFormat);
            break;
        }
        case Kind::Typed:
            record(Kind::Typed, piece.text);
            append(piece.text, typedFormat);
            break;
        case Kind::InputNote: note(piece.text, Kind::InputNote); break;
        case Kind::Note: break;
        }
    }
}

void ConsoleWindow::note(const QString &line, Kind kind) {
    showOutput();
    record(kind, line);
    if (!view->document()->lastBlock().text().isEmpty()) append(QStringLiteral("\n"), outFormat);
    append(line + QLatin1Char('\n'), noteFormat);
    openQuietly();
}

void ConsoleWindow::showExit(int32_t status) {
    note(QStringLiteral("exited with status %1").arg(status));
}

void ConsoleWindow::showDetail(const QString &detail) {
    note(QStringLiteral("detail: ") + detail);
}

void ConsoleWindow::openQuietly() {
    if (openedThisRun) return;
    openedThisRun = true;
    if (isVisible()) return;
    if (QWidget *main = parentWidget()) placeBeside(*this, *main, preferredSize);
    show();
}

void ConsoleWindow::open(const QWidget &main) {
    placeBeside(*this, main, preferredSize);
    show();
    raise();
    activateWindow();
    input->setFocus(Qt::ActiveWindowFocusReason);
}

void ConsoleWindow::showWaiting() {
    showOutput();
    waiting = true;
    prompt->setText(QStringLiteral("<b>Waiting for input:</b>"));
    input->setPlaceholderText(QStringLiteral("type a line, then Enter"));
    setWindowTitle(QLatin1String(title) + QStringLiteral(" (waiting for input)"));
    openedThisRun = true;
    if (QWidget *main = parentWidget())
        open(*main);
    else
        show();
}

void ConsoleWindow::stopWaiting() {
    waiting = false;
    prompt->setText(QStringLiteral("Input:"));
    input->setPlaceholderText(QString());
    setWindowTitle(QLatin1String(title));
}

void ConsoleWindow::newRun() {
    pending.clear();
    pendingBytes = 0;
    outDecoder.resetState();
    errDecoder.resetState();
    clearView();
    written = 0;
    typed.clear();
    inputEnded = false;
    openedThisRun = false;
    stopWaiting();
}

// The line as the program reads it, with its line break, and shown where the
// program's output stands, as a terminal echoes it.
void ConsoleWindow::enterLine() {
    const QString line = input->text();
    input->clear();
    showOutput();
    record(Kind::Typed, line + QLatin1Char('\n'));
    append(line + QLatin1Char('\n'), typedFormat);
    typed += line.toStdString();
    typed += '\n';
    emit inputGiven();
}

void ConsoleWindow::giveAhead(const std::string &given) {
    typed = given;
    inputEnded = true;
    note(given.empty() ? QStringLiteral("the test's input: none, then the end of input")
                       : QStringLiteral("the test's input, then the end of input:"),
         Kind::InputNote);
    const QString text = QString::fromStdString(given);
    record(Kind::Typed, text);
    append(text, typedFormat);
}

void ConsoleWindow::endInput() {
    if (inputEnded) return;
    inputEnded = true;
    note(QStringLiteral("end of input"), Kind::InputNote);
    emit inputGiven();
}

// Ctrl+D on an empty line ends the input, as at a terminal; on text it
// deletes as the line edit does.
bool ConsoleWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == input && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_D && key->modifiers() == Qt::ControlModifier &&
            input->text().isEmpty()) {
            endInput();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QMenu *ConsoleWindow::contextMenu() {
    QMenu *menu = view->createStandardContextMenu();
    menu->addSeparator();
    menu->addAction(actClear);
    menu->addAction(actSave);
    menu->addSeparator();
    menu->addActions(conventions->actions());
    menu->addSeparator();
    menu->addActions(dialects->actions());
    menu->setToolTipsVisible(true);
    return menu;
}

bool ConsoleWindow::saveOutput() {
    const QString path = platform::chooseFileToSave(this, QStringLiteral("output.txt"),
                                                    QStringLiteral("Save the console's output"),
                                                    QStringLiteral("Text (*.txt);;All files (*)"));
    if (path.isEmpty()) return false;
    showOutput();
    QSaveFile file(path);
    QString text;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        if (b != view->document()->begin() && b.userState() != continuation)
            text += QLatin1Char('\n');
        text += b.text();
    }
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        platform::showError(QStringLiteral("Cannot save %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

void ConsoleWindow::useConvention(env::Convention c) {
    for (size_t i = 0; i < std::size(conventionRows); ++i)
        if (conventionRows[i].convention == c)
            conventions->actions()[qsizetype(i)]->setChecked(true);
    chooseConvention(c);
}

void ConsoleWindow::chooseConvention(env::Convention c) {
    chosen = c;
    QSettings().setValue(QLatin1String(settingsKey), QLatin1String(env::conventionName(c)));
    emit conventionChosen(c);
}

void ConsoleWindow::useDialect(assembler::Dialect d) {
    for (size_t i = 0; i < std::size(dialectRows); ++i)
        if (dialectRows[i].dialect == d) dialects->actions()[qsizetype(i)]->setChecked(true);
    chooseDialect(d);
}

void ConsoleWindow::chooseDialect(assembler::Dialect d) {
    chosenDialect = d;
    QSettings().setValue(QLatin1String(dialectKey), QLatin1String(assembler::dialectName(d)));
    emit dialectChosen(d);
}
