// Execution control: the buttons and the timer-driven run loop.
#include "frmMainU.h"

#include "ConsoleWindow.h"
#include "Exception.h"
#include "GridView.h"
#include "HexText.h"
#include "ListingModel.h"
#include "platform.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <type_traits>
#include <utility>

namespace {

// Blank: nothing but spaces and control characters.
bool isBlank(const QString &text) {
    for (QChar c : text)
        if (c.unicode() > u' ') return false;
    return true;
}

QString messageOf(const std::exception &e) {
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return QString::fromStdString(own->Message());
    return QString::fromLocal8Bit(e.what());
}

const char exitedMessage[] = "The program has exited: Reset starts it again";

} // namespace

template <unsigned checks> [[gnu::always_inline]] inline bool TfrmMain::stepAndShow() {
    Event event;
    if constexpr (checks == 0)
        event = stepAndPoll();
    else
        event = stepChecked<checks>();
    if (event == Event::None) [[likely]]
        return false;
    return attendTo(event);
}

// Recorded while recording is on (always, unless a benchmark turned it
// off); the watchpoints checked only while there are some, so that without
// them a store costs what it did.
template <typename F> void TfrmMain::withChecks(F f) {
    using C = unsigned;
    if (recording()) {
        if (watchpoints().empty())
            f(std::integral_constant<C, RiscV::recordStores>{});
        else
            f(std::integral_constant<C, RiscV::recordStores | RiscV::watchStores>{});
    } else {
        if (watchpoints().empty())
            f(std::integral_constant<C, 0>{});
        else
            f(std::integral_constant<C, RiscV::watchStores>{});
    }
}

bool TfrmMain::stepAndShowChecked() {
    bool ended = false;
    withChecks([&](auto checks) { ended = stepAndShow<decltype(checks)::value>(); });
    return ended;
}

// An exit or an EBREAK ends a run as Stop does (pc on the exiting call, or
// after the EBREAK); a read without input pauses it, pc on the call, which
// runs again once a line came.
[[gnu::noinline]] bool TfrmMain::attendTo(Event event) {
    switch (event) {
    case Event::VideoUpdate: UpdateVideo(videoPort()); return false;
    case Event::None:
    case Event::Interrupt: return false;
    case Event::InputWait: inputWait = runState == Idle ? Waiting::Step : Waiting::Run; return true;
    case Event::Exit: console->showExit(exitStatus()); break;
    case Event::Breakpoint: break;
    case Event::Watch: watchStopped = true; break;
    }
    if (runState == Running) runState = StopRequested;
    return true;
}

// The step action's own checks, made before the core's. True when the
// program has just ended by running past its last instruction (RARS).
[[gnu::always_inline]] inline bool TfrmMain::checkStepAllowed() {
    if (!programLoaded()) throw Exception("Program not loaded");
    if (cpu.pc >= textSegEnd.value()) [[unlikely]]
        return ranPastText();
    return false;
}

[[gnu::cold, gnu::noinline]] bool TfrmMain::ranPastText() {
    if (!exitAtTextEnd()) {
        if (exited()) return false; // the step by hand refuses it as exited
        throw Exception("Segmentation fault");
    }
    console->showExit(exitStatus());
    if (runState == Running) runState = StopRequested;
    return true;
}

// A run takes the focus to Stop, so that Space or Enter stops it, and gives
// it back to Run when it ends, unless the user has gone to another control.
void TfrmMain::setRunningControls() {
    btnRun->setEnabled(false);
    btnStop->setEnabled(true);
    btnStop->setFocus();
    for (QPushButton *b : {btnRunAt, btnGoTo, btnStep, btnReset, btnLoadAsm})
        b->setEnabled(false);
    updateListingActions();
}

void TfrmMain::setIdleControls() {
    btnRun->setEnabled(true);
    if (focusWidget() == nullptr || focusWidget() == btnStop) btnRun->setFocus();
    btnStop->setEnabled(false);
    for (QPushButton *b : {btnRunAt, btnGoTo, btnStep, btnReset, btnLoadAsm})
        b->setEnabled(true);
    updateListingActions();
}

void TfrmMain::btnRunClick(QObject *) {
    runToAddress = 0xFFFFFFFF;
    // The watch address's row comes to the top; an address past the end
    // shows the last rows, a negative one the first.
    DebMemory->setTopRow(int32_t(ConvertToInt(editMemWatch->text())) / 16);
    Run();
}

void TfrmMain::btnRunAtClick(QObject *) {
    if (isBlank(editRunAt->text())) return;
    runToAddress = ConvertToInt(editRunAt->text());
    Run();
}

void TfrmMain::Run() {
    if (!programLoaded()) throw Exception("Program not loaded");
    if (exited()) throw Exception(exitedMessage);
    setRunningControls();
    runState = Running;
    // No tick would ever come to end a run whose interval is unusable.
    int32_t interval = 0;
    try {
        interval = platform::strToInt(editExecBlockInterval->text());
        if (interval < 0)
            throw Exception("Exec. block interval (ms) must be 0 or more, not " +
                            std::to_string(interval));
    } catch (const Exception &) {
        setIdleControls();
        runState = Idle;
        throw;
    }
    leavingBreakpoint = breakpoints.contains(cpu.pc);
    TimerStep->setInterval(interval);
    TimerStep->start();
}

void TfrmMain::btnStopClick(QObject *) {
    // Disabled with the focus, Stop would pass it on to the next field.
    if (focusWidget() == btnStop) btnStop->clearFocus();
    btnStop->setEnabled(false);
    if (inputWait != Waiting::None) {
        inputWait = Waiting::None;
        console->stopWaiting();
        finishRun();
        return;
    }
    runState = StopRequested;
    // Between ticks, the tick that ends the run comes at once: with a long
    // interval every button would otherwise stay disabled until it ends.
    if (TimerStep->isActive()) TimerStep->start(0);
}

// One tick's block. Without breakpoints the loop has no test for them; a
// breakpoint set during a block counts from the next one. Each variant is a
// function of its own, so that the one without compiles as the loop did
// before breakpoints (the same host instructions, counted); so does the one
// without recording and watchpoints (`checks` 0). Flattened: the core's
// step is inlined here whatever else this file holds, as the compiler's own
// choice did not always do.
template <bool withBreakpoints, unsigned checks>
[[gnu::noinline, gnu::flatten]] void TfrmMain::runBlock() {
    // The block size counts anew before every instruction: a value typed
    // during a video update takes effect within this block.
    for (int32_t i = 0; i < execBlockSize.value(); ++i) {
        if (cpu.pc == runToAddress) {
            // Every further pass would find the same address and execute
            // nothing, so the block ends here.
            runState = StopRequested;
            break;
        }
        if constexpr (withBreakpoints) {
            if (breakpoints.stopsAt(cpu.pc) && !std::exchange(leavingBreakpoint, false)) {
                runState = StopRequested;
                break;
            }
        }
        // Step's action as it goes during a run, inline: this loop is the
        // simulator's hot path. A tick comes only while a run is on.
        if (checkStepAllowed() || stepAndShow<checks>()) break;
    }
}

void TfrmMain::finishRun() {
    setIdleControls();
    runState = Idle;
    refreshViews(false); // nothing ran since: the block's changes stay marked
}

void TfrmMain::TimerStepTimer(QObject *) {
    TimerStep->stop();
    platform::processMessages(); // a click on Stop since the last tick lands here

    QString errorText;
    try {
        withChecks([this](auto checks) {
            constexpr unsigned c = decltype(checks)::value;
            if (breakpoints.empty())
                runBlock<false, c>();
            else
                runBlock<true, c>();
        });
    } catch (const std::exception &e) {
        runState = StopRequested;
        errorText = messageOf(e);
    }
    console->showOutput();
    // The program's error, unless the block size field failed to convert:
    // it is read before every instruction, so its error is the one caught.
    if (!errorText.isEmpty()) {
        try {
            execBlockSize.value();
            showErrorDetail();
        } catch (const Exception &) {
        }
    }
    RefreshDebug();
    if (!errorText.isEmpty()) platform::showMessage(errorText);

    if (runState == StopRequested) {
        inputWait = Waiting::None;
        finishRun();
        if (watchStopped) showWatchHit(); // after the refresh that selects the pc's row
    } else if (inputWait == Waiting::Run) {
        console->showWaiting();
    } else if (runState == Running) {
        TimerStep->start();
    }
}

void TfrmMain::btnStepClick(QObject *) {
    if (checkStepByHand()) {
        showStep({});
        return;
    }
    // During a run an error goes to the run loop, which reports it once its
    // block ends and refreshes once per tick. Nothing that a video update
    // lets happen ends a run, so the state read here holds for the step.
    if (runState != Idle) {
        stepAndShowChecked();
        return;
    }
    QString errorText;
    try {
        stepAndShowChecked();
    } catch (const Exception &e) {
        // A click on Run during a video update may have started a run.
        if (runState != Idle) throw Exception(e.Message());
        errorText = QString::fromStdString(e.Message());
    }
    showStep(errorText);
}

// The step action's checks, the detail of a failing one in the console, and
// an exited program's refusal.
bool TfrmMain::checkStepByHand() {
    try {
        if (checkStepAllowed()) return true;
    } catch (const Exception &) {
        showErrorDetail(); // pc at the text end
        throw;
    }
    if (exited()) throw Exception(exitedMessage);
    return false;
}

// After a step by hand: its output, its error's detail, the views, a wait
// for input as during a run, then its error's message.
void TfrmMain::showStep(const QString &errorText) {
    console->showOutput();
    if (!errorText.isEmpty()) showErrorDetail();
    if (runState == Idle) RefreshDebug();
    if (watchStopped) showWatchHit();
    if (inputWait == Waiting::Step) {
        runState = Running;
        setRunningControls();
        console->showWaiting();
    }
    if (!errorText.isEmpty()) platform::showMessage(errorText);
}

void TfrmMain::btnResetClick(QObject *) {
    if (!programLoaded()) throw Exception("Program not loaded");
    const uint32_t initialPc = ConvertToInt(editPC->text());
    uint32_t stackPointer = ConvertToInt(editStack->text());
    // The stack an ELF file's load chose, while the field is left at its default.
    if (chosenStack && stackPointer == LoadSettings{}.stackPointer) stackPointer = *chosenStack;
    restart(initialPc, stackPointer);
    ballAtStart = Ball->pos(); // where going back to before every ball move puts it
    console->newRun();
    RefreshDebug();
    DebInsn->selectRowOnly(0);
    DebInsn->setTopRow(0);
    editCurPC->clear();
}

void TfrmMain::btnGoToClick(QObject *) {
    if (isBlank(editGoTo->text())) return;
    if (!programLoaded()) throw Exception("Program not loaded");
    cpu.GoTo(ConvertToInt(editGoTo->text()));
    clearHistory(); // the pc moved outside the program's own flow
    RefreshDebug();
}

void TfrmMain::toggleBreakpoint(int listingRow) {
    if (listingRow < 0 || listingRow >= listingRows->rowCount()) return;
    const qint64 address = listingRows->tag(listingRow);
    if (address < 0) return; // no instruction on the row
    breakpoints.toggle(uint32_t(address));
    listingRows->breakpointsChanged();
    updateListingActions();
}

void TfrmMain::clearBreakpoints() {
    breakpoints.clear();
    listingRows->breakpointsChanged();
    updateListingActions();
}

void TfrmMain::runToCursor() {
    if (!btnRunAt->isEnabled()) return;
    const int row = selectedListingRow();
    if (row < 0 || listingRows->tag(row) < 0) return; // as Run at with a blank field
    runToAddress = uint32_t(listingRows->tag(row));
    Run();
}
