#include "HelpWindow.h"

#include "Version.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <optional>

namespace {

const char *const gestures[][2] = {
    {"Double-click on an instruction row", "Sets or removes a breakpoint at its address."},
    {"Right-click on the listing",
     "Toggle breakpoint, Run to cursor (the row under the mouse), Clear all breakpoints."},
    {"Right-click on the registers", "Shows the values as hex, signed or unsigned decimal."},
    {"Right-click on the memory dump",
     "Goes to the data, the stack (at sp) or a symbol of the program (the first 50 by address); "
     "watches the byte, half-word or word under the mouse, or the selected rows; clears the "
     "watchpoints."},
    {"Enter in Memory watch", "Scrolls the memory dump to that address."},
    {"Mouse over a register", "Its value in all three forms and its bytes as ASCII."},
    {"Tab, Shift+Tab", "The next or previous control; the arrows move inside a grid."},
    {"Ctrl+O", "Open a program: an objdump -d listing, a RISC-V ELF executable (with its data) "
               "or assembly source (.s, .asm)."},
    {"Ctrl+R", "Reload the file opened last."},
    {"Ctrl+B", "Assemble the source memo (RV32IM, GNU as syntax) and load it: .text at 0, "
               "data from 0x1000, the entry at _start, else main."},
    {"Click or Enter on an assembly error",
     "In the error list of a failed Ctrl+B: the memo's cursor goes to the error's line."},
    {"Ctrl+F in the source memo",
     "Find as you type, in any case; Enter the next match, Shift+Enter the previous, Esc "
     "closes."},
    {"Drop a file", "Anywhere on the window: opens it as Ctrl+O does."},
    {"Right-click the source memo",
     "Find, Open, Open Recent, Reload, Save, Save As, Assemble and load, Run tests. Whatever "
     "replaces the memo while it holds unsaved edits asks first: Save, Discard or Cancel."},
    {"Double-click a failed test",
     "In the tests window (Ctrl+T): loads the program as that test ran it (its memory size, "
     "initial registers and calls), its input typed ahead in the console, ready to step."},
    {"tarnwick FILE", "On the command line: opens FILE in place of the sample."},
    {"Enter in the console",
     "Gives the waiting program the typed line; Ctrl+D on an empty line ends its input."},
    {"Right-click the console",
     "Clear, Save output as, the calls' convention: standard (a7), Venus (a0) or none, and the "
     "dialect Ctrl+B assembles: GNU as, RARS or Venus (Venus' calls choose Venus' dialect); "
     "both kept for the next start."},
};

const char notes[] =
    "<p>A run stops before an instruction that has a breakpoint (a red disc in the listing), "
    "exactly as <i>Run at</i> stops at its address; a run that starts on a breakpoint executes "
    "that instruction first. Breakpoints stay across Reset, Go To and Load ASM.</p>"
    "<p>A green arrow marks the listing row at the pc, whatever row is selected, beside the "
    "row's disc. For a program assembled from the source memo (Ctrl+B) the memo highlights the "
    "source line of that instruction; a failed Ctrl+B marks every error line in red and lists "
    "the errors in a window of their own, each with a hint after GNU as's words.</p>"
    "<p>Assembly source in the memo (a .s or .asm file, or after Ctrl+B) is shown in a "
    "fixed-pitch font, in colour, with line numbers; a listing keeps the memo's plain look.</p>"
    "<p>After a step, and after each block of a run, the registers and the memory rows that "
    "changed since the view before are shown in dark red and bold.</p>"
    "<p>What the program prints (ecall, semihosting) goes to the console, which opens with the "
    "first output of a run and keeps the newest 2 MB. A program that reads pauses the run (or "
    "the step) until a line is entered there; Stop ends the wait. An exit stops the run and "
    "shows its status; Step and Run then refuse until Reset. After a run-time error the console "
    "adds a detail line. EBREAK pauses a run after it. Reset and every load empty the "
    "console.</p>"
    "<p>Every step and run is recorded, so the program can go back: Step back undoes one "
    "instruction, Run back goes to the latest breakpoint, watched write or the start of the "
    "history. Memory, registers, the ball and the console go back with it: the output of undone "
    "instructions disappears, and input they read is read again going forward. The history "
    "holds at least the last ten million instructions unless the program writes new memory at "
    "almost every one (it is bounded at 256 MiB); a load, Reset and Go To clear it.</p>"
    "<p>A watchpoint (the memory dump's menu; its rows in amber) stops a run right after an "
    "instruction that writes into it: the written row and the writing instruction are selected "
    "and the log gives the values before and after.</p>";

QString row(const QString &left, const QString &right) {
    return QStringLiteral("<tr><td style='padding-right:16px'><b>%1</b></td><td>%2</td></tr>")
        .arg(left.toHtmlEscaped(), right.toHtmlEscaped());
}

} // namespace

HelpWindow::HelpWindow(const QList<QAction *> &keys, QWidget *parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral(TARNWICK_NAME " - keys and gestures"));
    resize(preferredSize);
    // The window is its only control: without the focus no key reaches it.
    setFocusPolicy(Qt::StrongFocus);

    QString html = QStringLiteral("<h3>Keys</h3><table>");
    for (const QAction *a : keys)
        html += row(a->shortcut().toString(QKeySequence::NativeText), a->toolTip());
    html += QStringLiteral("</table><h3>Gestures</h3><table>");
    for (const auto &[gesture, effect] : gestures)
        html += row(QLatin1String(gesture), QLatin1String(effect));
    html += QStringLiteral("</table>") + QLatin1String(notes);
    html += QStringLiteral("<h3>About</h3><p>" TARNWICK_NAME " " TARNWICK_VERSION
                           "<br>A simulator of a 32-bit RISC-V core (RV32I + M).<br>"
                           "Licence: MIT.</p>");
    setHtml(html);
}

void HelpWindow::showBeside(const QWidget &main) {
    placeBeside(*this, main, preferredSize);
    show();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void HelpWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    const bool shift = event->modifiers() == Qt::ShiftModifier;
    const auto action = [&]() -> std::optional<QAbstractSlider::SliderAction> {
        if (event->modifiers() & ~(Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier))
            return std::nullopt;
        switch (event->key()) {
        case Qt::Key_Down: return QAbstractSlider::SliderSingleStepAdd;
        case Qt::Key_Up: return QAbstractSlider::SliderSingleStepSub;
        case Qt::Key_PageDown: return QAbstractSlider::SliderPageStepAdd;
        case Qt::Key_PageUp: return QAbstractSlider::SliderPageStepSub;
        case Qt::Key_Space:
            return shift ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd;
        case Qt::Key_Home: return QAbstractSlider::SliderToMinimum;
        case Qt::Key_End: return QAbstractSlider::SliderToMaximum;
        default: return std::nullopt;
        }
    }();
    if (!action) {
        QTextBrowser::keyPressEvent(event);
        return;
    }
    verticalScrollBar()->triggerAction(*action);
    event->accept();
}
