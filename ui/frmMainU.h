// The simulator's one window. It is the machine (the processor and the
// simulated memory) and owns the memory watch's snapshot and the run state.
// Names kept as documented (TfrmMain, btnRunClick, DebMemory): users, docs and tests use them.
#pragma once

#include "Assembler.h"
#include "Breakpoints.h"
#include "FieldValue.h"
#include "Machine.h"
#include "SourceEditor.h"
#include "VideoPort.h"

#include <QKeySequence>
#include <QTextEdit>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

class Anchors;
class ConsoleWindow;
class ErrorList;
class GridView;
class HelpWindow;
class ListingModel;
class MemoryModel;
class RegisterModel;
class TestsWindow;
struct TestedProgram;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TfrmMain : public QWidget, public Machine {
    Q_OBJECT

public:
    enum TRunState : int32_t { Running = 0, StopRequested = 1, Idle = 2 };

    // The video port as it lies in simulated memory at 0x1B00.
    using TVideoPort = videoport::Record;

    explicit TfrmMain(QWidget *Owner = nullptr);
    ~TfrmMain() override;

    // Components, in tab order after the labels.
    QLabel *Label7, *Label1, *Label2, *Label8, *Label6;
    QLabel *Label12, *Label11, *Label9, *Label3, *Label10;
    QPushButton *btnRun, *btnStop, *btnStep, *btnReset, *btnRunAt;
    QLineEdit *editRunAt;
    QPushButton *btnGoTo;
    QLineEdit *editGoTo, *editMemSize, *editPC, *editStack, *Edit2, *editExecBlockSize;
    QLineEdit *editMemWatch, *editCurPC, *editTextStart, *editTextEnd, *editExecBlockInterval;
    QPlainTextEdit *Memo1, *memoOutput;
    QPushButton *btnLoadAsm;
    SourceEditor *SourceContent;
    GridView *RegDump;
    GridView *DebInsn;
    QLabel *ViewPort;
    QWidget *Ball;
    GridView *DebMemory;
    QTimer *TimerStep;

    // cpu, memory and memorySize are the Machine's.
    TRunState runState = Idle;
    Buffer memorySnapshot;
    uint32_t runToAddress = 0xFFFFFFFF;

    // Loading (frmMainLoad.cpp).
    void btnLoadAsmClick(QObject *Sender);

    // The hex fields' key filter (frmMainU.cpp).
    void editPCKeyPress(QObject *Sender, char16_t &Key);

    // Files in every form: listings, ELF executables, assembly source
    // (frmMainLoad.cpp). Each ends in the same load as "Load ASM".
    void openFile(const QString &path);
    void reloadFile();
    // Loads an image, the listing grid's rows taken from `listing`. An ELF
    // file (`elf`) loaded with "Memory size" at its default gets the memory
    // it needs, and with "Initial stack ptr" at its default the stack at its
    // top; the log says so.
    void loadProgramImage(const program::Image &image, const QStringList &listing,
                          bool elf = false);
    // Assembles the source memo and loads the program (frmMainAsm.cpp);
    // false when the source has errors and nothing was loaded.
    bool assembleAndLoad();
    // The errors of the last failed assembly; a row chosen there moves the
    // memo's cursor to its line (frmMainAsm.cpp).
    ErrorList *errorList = nullptr;
    void goToSourceLine(int line);
    static inline const QKeySequence findKey{QStringLiteral("Ctrl+F")};
    // What the window knows of a program beyond the machine: the source line
    // of each text address when it was assembled from the memo, and where
    // its data lies when it came with sections. Set for the next load, taken
    // by every load (memoryAllocated), so other loads leave it empty.
    struct ProgramMarks {
        std::vector<assembler::AsmLine> lines;
        std::optional<uint32_t> data;
    };
    ProgramMarks nextMarks, marks;
    // The memo's highlights: the failed assembly's error lines, which follow
    // the text as it is edited, and the line of the pc's instruction.
    QList<QTextEdit::ExtraSelection> errorMarks;
    bool errorMarksChanged = false;
    int sourceLine = 0; // 1-based; 0 for none
    void markSource();
    void sourceEdited(int position, int removed, int added);
    QString currentFile;     // the file opened last, absolute; empty before any
    QStringList recentFiles; // newest first, kept between sessions
    static constexpr int maxRecentFiles = 8;
    // The gestures that bring files in (frmMainFiles.cpp): keys, the source
    // memo's context menu, drops. Each acts only while "Load ASM" is enabled.
    static inline const QKeySequence openKey{QStringLiteral("Ctrl+O")};
    static inline const QKeySequence reloadKey{QStringLiteral("Ctrl+R")};
    static inline const QKeySequence assembleKey{QStringLiteral("Ctrl+B")};
    void openFileAction(const QString &path);
    void openFileDialog();
    void reloadAction();
    void assembleAction();
    QMenu *sourceMenu(); // the source memo's context menu, the caller's to delete

    // Saving the source memo (frmMainFiles.cpp). memoFile is the text file
    // the memo was read from or saved to last; empty for the sample and for
    // an ELF file's listing, which Save must not write over.
    QString memoFile;
    QAction *actSave, *actSaveAs;
    bool saveSource(); // Save As without a memo file; false when nothing was saved
    bool saveSourceAs();
    // Asked before the memo is replaced or the window closes (`before` says
    // which): true when the memo holds no unsaved edits, or the user saved
    // or discarded them; false to leave everything as it is.
    bool keepTypedWork(const QString &before);
    // "Simple Tarnwick", then the program's file and a mark for unsaved edits.
    void updateTitle();

    // Execution control (frmMainExec.cpp).
    void btnRunClick(QObject *Sender);
    void btnRunAtClick(QObject *Sender);
    void Run();
    void btnStopClick(QObject *Sender);
    void TimerStepTimer(QObject *Sender);
    void btnStepClick(QObject *Sender);
    void btnResetClick(QObject *Sender);
    void btnGoToClick(QObject *Sender);

    // The program's console (frmMainConsole.cpp): a window of its own that
    // opens with the first output or read of a run, or by its key. A program
    // that reads pauses the run (or the step) until a line is entered there;
    // Stop ends the wait, pc on the call.
    ConsoleWindow *console = nullptr;
    static inline const QKeySequence consoleKey{QStringLiteral("Ctrl+Shift+C")};
    QAction *actConsole;
    void showConsole();
    enum class Waiting { None, Run, Step };
    Waiting inputWait = Waiting::None;

    // Breakpoints and Run to cursor (frmMainExec.cpp). A run stops before
    // an instruction at a breakpoint as at "Run at"'s address; one that
    // starts on a breakpoint executes that instruction first.
    Breakpoints breakpoints;
    void toggleBreakpoint(int listingRow); // on an instruction row only
    void clearBreakpoints();
    void runToCursor(); // to the selected listing row, as Run at does

    // Assignment tests (frmMainTests.cpp): "Run tests" runs the test file
    // beside the program's file (NAME.tests.toml), or one the user opens, in
    // the tests window, off this thread; a test that did not pass,
    // double-clicked there, loads the program as that test ran it.
    static inline const QKeySequence runTestsKey{QStringLiteral("Ctrl+T")};
    QAction *actRunTests;
    TestsWindow *tests = nullptr;
    QString chosenTestFile, chosenFor; // a test file the user opened, for that program
    bool memoAssembled = false;        // the memo's last load was assembly's, not a listing's
    void runTestsAction();
    void replayTest(int test);

    // Going back (frmMainHistory.cpp). Every step of the window is recorded:
    // Step back undoes the last instruction, Run back goes back to a
    // breakpoint, a watched write or the history's start. Both act only
    // while idle with something recorded.
    static inline const QKeySequence stepBackKey{QStringLiteral("Shift+F7")};
    static inline const QKeySequence runBackKey{QStringLiteral("Shift+F8")};
    QAction *actStepBack, *actRunBack;
    void stepBackAction();
    void runBackAction();
    // Watchpoints, set from the memory watch's menu: a run stops after an
    // instruction that writes into one.
    void watchMemory(uint32_t address, uint32_t length);
    void clearWatchpoints();

    // Debug views (frmMainDebug.cpp).
    void RefreshDebug();
    void RedrawMemoryRow(int row);
    void RedrawMemory();
    // The memory watch with the row of `address` at the top and selected.
    void showMemoryAt(uint32_t address);
    // The listing's first column: the markers' gutter and the widest address.
    void fitAddressColumn();

    // Video port (frmMainVideo.cpp).
    void UpdateVideo(TVideoPort *port);

    // The models behind RegDump, DebInsn and DebMemory.
    RegisterModel *registerRows = nullptr;
    ListingModel *listingRows = nullptr;
    MemoryModel *memoryRows = nullptr;

    // Keys and menus (frmMainU.cpp): a button's key does what a click on it
    // does, and only while the button is enabled.
    QList<QAction *> keyActions;
    // An action of the form with its key and what it does (its tool tip),
    // listed by F1.
    QAction *keyAction(const QString &text, const QKeySequence &key, const char *what);
    QAction *actToggleBreakpoint, *actRunToCursor, *actClearBreakpoints;
    QActionGroup *registerFormats;
    HelpWindow *help = nullptr; // once F1 has opened it
    void showHelp();

protected:
    // The window's own steps of every load, whatever its form (frmMainLoad.cpp).
    void memoryAllocated() override;
    void programPlaced(uint32_t textStart, uint32_t textEnd, uint64_t written,
                       Listing *rows) override;
    void resetAfterLoad(const LoadSettings &settings) override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createComponents();
    void connectEvents();
    // The machine's step, then what it reported: a video update shown; the
    // program's exit, an EBREAK, a watched write or a read that waits end
    // the block (true). `checks`: the store path's extra work, recording
    // and watchpoints (none: the plain step).
    template <unsigned checks> bool stepAndShow();
    bool stepAndShowChecked(); // with the checks the machine asks for now
    // Calls `f` with the checks of the machine now, as a compile-time value.
    template <typename F> void withChecks(F f);
    // The step by hand's own checks and what it shows after the step: out
    // of line, so that the step inlines into its callers as it did.
    bool checkStepByHand();
    void showStep(const QString &errorText);
    bool attendTo(Event event);
    void finishRun(); // the idle controls and state, the views as they are
    void createConsole();
    void createTests();
    TestedProgram testedProgram() const;
    void inputGiven();
    void showErrorDetail(); // in the console, after a run-time error
    void rememberRecentFile(const QString &path);
    void setUpFileGestures();
    // The fields' settings of a load; `automatic`: an ELF file's.
    LoadSettings loadSettings(bool automatic = false) const;
    // The stack pointer the last load chose, which Reset keeps while
    // "Initial stack ptr" is at its default.
    std::optional<uint32_t> chosenStack;
    bool writeSource(const QString &path);
    bool checkStepAllowed();
    bool ranPastText();
    void setRunningControls();
    void setIdleControls();
    template <bool withBreakpoints, unsigned checks> void runBlock();
    // Going back (frmMainHistory.cpp).
    void createHistoryActions();
    void updateHistoryActions();
    void wentBack(uint64_t depthBefore, const QString &where);
    void showWatchHit();                          // after a stop at a watched write
    void addWatchActions(QMenu *menu, QPoint at); // to the memory watch's menu
    bool watchStopped = false;
    QPoint ballAtStart; // where the ball was when the run began
    void refreshViews(bool markChanges);
    void createKeys();
    void showListingMenu(QPoint at);
    void showRegisterMenu(QPoint at);
    void showMemoryMenu(QPoint at);
    void setUpViewGestures(); // the memory watch's and the source memo's (frmMainDebug.cpp)
    void setUpSourceEditor(); // its keys: find, next, previous (frmMainAsm.cpp)
    int selectedListingRow() const;
    void updateListingActions();

    // Read before every instruction of a run: converted once per change of
    // their text ("Execution block (insn/tick)", "Text seg. end").
    FieldValue<int32_t> execBlockSize;
    FieldValue<uint32_t> textSegEnd;

    std::unique_ptr<Anchors> anchors;
    // Set when a run starts on a breakpoint, until its first instruction.
    bool leavingBreakpoint = false;
    // The snapshot the memory watch still shows while a load replaces it.
    Buffer shownSnapshot;
};

extern TfrmMain *frmMain;
