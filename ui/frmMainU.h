// The simulator's one window. It owns the machine: the processor, the
// simulated memory and the memory watch's snapshot of it, and the run state.
#pragma once

#include "FieldValue.h"
#include "RiscV_RV32I.h"

#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <memory>

class Anchors;
class GridView;
class ListingModel;
class MemoryModel;
class RegisterModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TfrmMain : public QWidget {
    Q_OBJECT

public:
    enum TRunState : int32_t { Running = 0, StopRequested = 1, Idle = 2 };

    // The video port as it lies in simulated memory at 0x1B00, little-endian.
    struct TVideoPort {
        uint16_t update; // nonzero: move the ball
        int16_t left;
        int16_t top;
    };

    // Both buffers come zero-filled from calloc, so that a large memory costs
    // nothing until it is touched.
    struct FreeBuffer {
        void operator()(char *p) const noexcept { std::free(p); }
    };
    using Buffer = std::unique_ptr<char[], FreeBuffer>;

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
    QPlainTextEdit *SourceContent;
    GridView *RegDump;
    GridView *DebInsn;
    QLabel *ViewPort;
    QWidget *Ball;
    GridView *DebMemory;
    QTimer *TimerStep;

    RiscV_RV32I cpu;
    TRunState runState = Idle;
    Buffer memorySnapshot;
    Buffer memory;
    int32_t memorySize = 0;
    uint32_t runToAddress = 0xFFFFFFFF;

    // Loading (frmMainLoad.cpp).
    void btnLoadAsmClick(QObject *Sender);

    // The hex fields' key filter (frmMainU.cpp).
    void editPCKeyPress(QObject *Sender, char16_t &Key);

    // Execution control (frmMainExec.cpp).
    void btnRunClick(QObject *Sender);
    void btnRunAtClick(QObject *Sender);
    void Run();
    void btnStopClick(QObject *Sender);
    void TimerStepTimer(QObject *Sender);
    void btnStepClick(QObject *Sender);
    void btnResetClick(QObject *Sender);
    void btnGoToClick(QObject *Sender);

    // Debug views (frmMainDebug.cpp).
    void RefreshDebug();
    void RedrawMemoryRow(int row);
    void RedrawMemory();

    // Video port (frmMainVideo.cpp).
    void UpdateVideo(TVideoPort *port);

    // The models behind RegDump, DebInsn and DebMemory.
    RegisterModel *registerRows = nullptr;
    ListingModel *listingRows = nullptr;
    MemoryModel *memoryRows = nullptr;

    bool programLoaded() const { return memory != nullptr && memorySize != 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createComponents();
    void connectEvents();
    void stepAndPoll(); // the core's step, then the video port
    void checkStepAllowed();
    void setRunningControls();
    void setIdleControls();

    // Read before every instruction of a run: converted once per change of
    // their text ("Execution block (insn/tick)", "Text seg. end").
    FieldValue<int32_t> execBlockSize;
    FieldValue<uint32_t> textSegEnd;

    std::unique_ptr<Anchors> anchors;
};

extern TfrmMain *frmMain;
