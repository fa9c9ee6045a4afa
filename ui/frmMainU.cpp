// The form itself: its controls as laid out, their events, the key filter of
// the hex fields and the anchors.
#include "frmMainU.h"

#include "Anchors.h"
#include "GridView.h"
#include "HexText.h"
#include "ListingModel.h"
#include "MemoryModel.h"
#include "RegisterModel.h"
#include "SampleListing.h"
#include "platform.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

TfrmMain *frmMain = nullptr;

namespace {

constexpr QSize clientSize(1184, 725);
constexpr int rowHeight = 18;

const char helpText[] = "Clang parameters to compile ball.c:\n"
                        "clang --target=riscv32 -march=rv32i -static -S -fno-addrsig ball.c\n"
                        "Compile assembler in riscv64-unknown-elf-as, then link with the regions "
                        "below\n"
                        "SET THESE PARAMETERS IN Linker Script section:\n"
                        "    ROM (rwx) : ORIGIN = 0x00000000, LENGTH = 0x01000\n"
                        "    RAM (rwx) : ORIGIN = 0x00001000, LENGTH = 0x01000\n";

const char outputText[] = "Video controller port:\n"
                          " - 0x1b00 (short)   If not 0 => ball pos to be updated\n"
                          " - 0x1b02 (short)   Ball left position\n"
                          " - 0x1b04 (short)   Ball top position\n";

// Tahoma and Courier where installed, else the nearest faces Debian ships.
QFont windowFont(int pixels) {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    return font;
}

QFont fixedFont(int pixels) {
    QFont font;
    font.setFamilies({QStringLiteral("Courier"), QStringLiteral("Courier New"),
                      QStringLiteral("Nimbus Mono PS"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(pixels);
    return font;
}

void setBackground(QWidget *w, QPalette::ColorRole role, const QColor &color) {
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

QPlainTextEdit *memo(QWidget *form, const char *name, QRect rect, const char *text) {
    auto *m = new QPlainTextEdit(form);
    m->setObjectName(QLatin1String(name));
    m->setGeometry(rect);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setTabChangesFocus(true);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setPlainText(QString::fromUtf8(text));
    return m;
}

uint32_t hexValue(const QString &text) {
    return ConvertToInt(text);
}

} // namespace

TfrmMain::TfrmMain(QWidget *Owner)
    : QWidget(Owner), execBlockSize(platform::strToInt), textSegEnd(hexValue) {
    createComponents();
    connectEvents();

    RegDump->setColumnWidth(0, 32);
    RegDump->setColumnWidth(1, 112);
    RegDump->selectionModel()->setCurrentIndex(
        registerRows->index(0, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    const int listingWidths[] = {40, 100, 50, 2000};
    for (int c = 0; c < 4; ++c)
        DebInsn->setColumnWidth(c, listingWidths[c]);
    DebMemory->setColumnWidth(0, 2000);

    btnLoadAsmClick(btnLoadAsm);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::createComponents() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Simple Tarnwick"));
    setFont(windowFont(11));
    resize(clientSize);
    if (const QScreen *s = screen()) move(s->availableGeometry().center() - rect().center());

    const auto label = [this](const char *name, int left, int top, int width, const char *caption) {
        auto *l = new QLabel(QString::fromLatin1(caption), this);
        l->setObjectName(QLatin1String(name));
        // Captions keep their width where the font runs wider than Tahoma.
        l->setGeometry(left, top, std::max(width, l->sizeHint().width()), 13);
        return l;
    };
    const auto button = [this](const char *name, QRect rect, const char *caption) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(rect);
        b->setAutoDefault(false);
        return b;
    };
    const auto edit = [this](const char *name, QRect rect, const char *text, bool hex) {
        auto *e = new QLineEdit(QString::fromLatin1(text), this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(rect);
        if (hex) {
            e->setMaxLength(8);
            e->installEventFilter(this);
        }
        return e;
    };

    Label7 = label("Label7", 336, 7, 59, "Memory size");
    Label1 = label("Label1", 412, 7, 42, "Initial PC");
    Label2 = label("Label2", 487, 7, 71, "Initial stack ptr");
    Label8 = label("Label8", 564, 7, 74, "Video controller");
    Label6 = label("Label6", 652, 7, 124, "Execution block (insn/tick)");
    Label12 = label("Label12", 336, 61, 70, "Memory watch");
    Label11 = label("Label11", 413, 61, 53, "Current PC");
    Label9 = label("Label9", 489, 61, 72, "Text seg. start");
    Label3 = label("Label3", 564, 61, 67, "Text seg. end");
    Label10 = label("Label10", 652, 61, 117, "Exec. block interval (ms)");

    btnRun = button("btnRun", {8, 8, 75, 92}, "Run");
    btnStop = button("btnStop", {89, 8, 75, 25}, "Stop");
    btnStop->setEnabled(false);
    btnStep = button("btnStep", {89, 41, 75, 25}, "Step");
    btnReset = button("btnReset", {89, 75, 75, 25}, "Reset");
    btnRunAt = button("btnRunAt", {170, 41, 75, 25}, "Run at");
    editRunAt = edit("editRunAt", {251, 43, 64, 21}, "", true);
    btnGoTo = button("btnGoTo", {170, 75, 75, 25}, "Go To");
    editGoTo = edit("editGoTo", {251, 77, 64, 21}, "", true);
    editMemSize = edit("editMemSize", {336, 23, 64, 21}, "2000", true);
    editPC = edit("editPC", {412, 23, 64, 21}, "0", true);
    editStack = edit("editStack", {490, 23, 64, 21}, "1A40", true);
    Edit2 = edit("Edit2", {564, 23, 64, 21}, "1B00", true);
    editExecBlockSize = edit("editExecBlockSize", {652, 23, 53, 21}, "750", false);
    editMemWatch = edit("editMemWatch", {336, 77, 64, 21}, "1000", true);
    editCurPC = edit("editCurPC", {413, 77, 64, 21}, "0", false);
    editCurPC->setEnabled(false);
    editTextStart = edit("editTextStart", {489, 77, 64, 21}, "0", false);
    editTextStart->setEnabled(false);
    editTextEnd = edit("editTextEnd", {564, 77, 64, 21}, "0", false);
    editTextEnd->setEnabled(false);
    editExecBlockInterval = edit("editExecBlockInterval", {652, 77, 33, 21}, "20", false);

    Memo1 = memo(this, "Memo1", {808, 8, 368, 92}, helpText);
    Memo1->setReadOnly(true);
    setBackground(Memo1, QPalette::Base, Qt::yellow);
    memoOutput = memo(this, "memoOutput", {536, 628, 640, 89}, outputText);
    btnLoadAsm = button("btnLoadAsm", {8, 692, 367, 25}, "Load ASM");
    SourceContent = memo(this, "SourceContent", {8, 335, 367, 350}, "");
    SourceContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SourceContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SourceContent->setPlainText(sampleListingText());

    registerRows = new RegisterModel(this);
    RegDump = new GridView(this);
    RegDump->setObjectName(QStringLiteral("RegDump"));
    RegDump->setGeometry(381, 106, 149, 611);
    RegDump->setModel(registerRows);
    RegDump->setUniformRowHeight(rowHeight);

    listingRows = new ListingModel(this);
    DebInsn = new GridView(this);
    DebInsn->setObjectName(QStringLiteral("DebInsn"));
    DebInsn->setGeometry(536, 106, 640, 363);
    DebInsn->setModel(listingRows);
    DebInsn->setUniformRowHeight(rowHeight);
    DebInsn->setShowGrid(false);
    DebInsn->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    ViewPort = new QLabel(QStringLiteral("Running on RISC-V"), this);
    ViewPort->setObjectName(QStringLiteral("ViewPort"));
    ViewPort->setGeometry(8, 106, 367, 223);
    ViewPort->setAlignment(Qt::AlignCenter);
    QFont caption = windowFont(21);
    caption.setBold(true);
    ViewPort->setFont(caption);
    ViewPort->setAutoFillBackground(true);
    setBackground(ViewPort, QPalette::Window, Qt::black);
    setBackground(ViewPort, QPalette::WindowText, QColor(0x80, 0x80, 0x00)); // olive

    Ball = new QWidget(ViewPort);
    Ball->setObjectName(QStringLiteral("Ball"));
    Ball->setGeometry(70, 56, 20, 20);
    Ball->setAutoFillBackground(true);
    setBackground(Ball, QPalette::Window, Qt::white);

    memoryRows = new MemoryModel(this);
    DebMemory = new GridView(this);
    DebMemory->setObjectName(QStringLiteral("DebMemory"));
    DebMemory->setGeometry(536, 475, 640, 147);
    DebMemory->setModel(memoryRows);
    DebMemory->setFont(fixedFont(12));
    DebMemory->setUniformRowHeight(rowHeight);
    DebMemory->setShowGrid(false);
    DebMemory->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    TimerStep = new QTimer(this);
    TimerStep->setObjectName(QStringLiteral("TimerStep"));
    TimerStep->setInterval(10);

    QWidget *const tabOrder[] = {btnRun,
                                 btnStop,
                                 btnStep,
                                 btnReset,
                                 btnRunAt,
                                 editRunAt,
                                 btnGoTo,
                                 editGoTo,
                                 editMemSize,
                                 editPC,
                                 editStack,
                                 Edit2,
                                 editExecBlockSize,
                                 editMemWatch,
                                 editCurPC,
                                 editTextStart,
                                 editTextEnd,
                                 editExecBlockInterval,
                                 Memo1,
                                 memoOutput,
                                 btnLoadAsm,
                                 SourceContent,
                                 RegDump,
                                 DebInsn,
                                 DebMemory};
    for (size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    anchors = std::make_unique<Anchors>(clientSize);
    anchors->add(Memo1, Anchors::Left | Anchors::Top | Anchors::Right);
    anchors->add(memoOutput, Anchors::Left | Anchors::Top | Anchors::Right | Anchors::Bottom);
    anchors->add(btnLoadAsm, Anchors::Left | Anchors::Bottom);
    anchors->add(SourceContent, Anchors::Left | Anchors::Top | Anchors::Bottom);
    anchors->add(RegDump, Anchors::Left | Anchors::Top | Anchors::Bottom);
    anchors->add(DebInsn, Anchors::Left | Anchors::Top | Anchors::Right);
    anchors->add(DebMemory, Anchors::Left | Anchors::Top | Anchors::Right);
}

void TfrmMain::connectEvents() {
    using platform::connectHandler;
    connectHandler(btnRun, &QPushButton::clicked, this, &TfrmMain::btnRunClick);
    connectHandler(btnStop, &QPushButton::clicked, this, &TfrmMain::btnStopClick);
    connectHandler(btnStep, &QPushButton::clicked, this, &TfrmMain::btnStepClick);
    connectHandler(btnReset, &QPushButton::clicked, this, &TfrmMain::btnResetClick);
    connectHandler(btnRunAt, &QPushButton::clicked, this, &TfrmMain::btnRunAtClick);
    connectHandler(btnGoTo, &QPushButton::clicked, this, &TfrmMain::btnGoToClick);
    connectHandler(btnLoadAsm, &QPushButton::clicked, this, &TfrmMain::btnLoadAsmClick);
    connectHandler(TimerStep, &QTimer::timeout, this, &TfrmMain::TimerStepTimer);
    execBlockSize.watch(editExecBlockSize);
    textSegEnd.watch(editTextEnd);
}

void TfrmMain::editPCKeyPress(QObject *, char16_t &Key) {
    Key = filterHexKey(Key);
}

// Installed on the seven hex fields only: hands each typed character to the
// key handler, which may discard it. Pasted text never comes this way.
bool TfrmMain::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shortcuts (Ctrl+V and the like) and Delete, which arrives as the
        // character 127, are editing keys, not typed characters.
        const bool character = key->key() != Qt::Key_Delete &&
                               !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        if (character) {
            for (QChar c : key->text()) {
                char16_t typed = c.unicode();
                editPCKeyPress(watched, typed);
                if (typed == 0) return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::resizeEvent(QResizeEvent *event) {
    if (anchors) anchors->apply(size());
    QWidget::resizeEvent(event);
}
