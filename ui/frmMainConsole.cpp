// The program's console: where the machine's environment writes and reads,
// the window's key that opens it, and a waiting run going on once a line came.
#include "frmMainU.h"

#include "ConsoleWindow.h"
#include "platform.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>

#include <utility>

void TfrmMain::createConsole() {
    console = new ConsoleWindow(this);
    environment.console = console;
    setConvention(console->convention());
    connect(console, &ConsoleWindow::conventionChosen, this,
            [this](env::Convention c) { setConvention(c); });
    // RARS' programs end by running past their last instruction.
    textEndExits = console->dialect() == assembler::Dialect::Rars;
    connect(console, &ConsoleWindow::dialectChosen, this,
            [this](assembler::Dialect d) { textEndExits = d == assembler::Dialect::Rars; });
    connect(console, &ConsoleWindow::inputGiven, this, &TfrmMain::inputGiven);
}

void TfrmMain::showConsole() {
    console->open(*this);
}

void TfrmMain::inputGiven() {
    const Waiting waited = std::exchange(inputWait, Waiting::None);
    if (waited == Waiting::None) return; // typed ahead: read when the program asks
    console->stopWaiting();
    if (waited == Waiting::Run) {
        // The call runs again: a breakpoint on it stopped the run before it already.
        leavingBreakpoint = breakpoints.contains(cpu.pc);
        TimerStep->start();
        return;
    }
    // The step made again, now that its input is there.
    setIdleControls();
    runState = Idle;
    platform::guarded([this] { btnStepClick(btnStep); });
}

// A listing load that failed leaves memory but an unloaded core, whose
// instruction errorDetail would read: no detail then.
void TfrmMain::showErrorDetail() {
    if (!programLoaded() || cpu.memory == nullptr) return;
    console->showDetail(QString::fromStdString(errorDetail()));
}
