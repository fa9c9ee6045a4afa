// The form itself: its controls as laid out, their events, the key filter of
// the hex fields and the anchors.
#include "frmMainU.h"

#include "Anchors.h"
#include "ConsoleWindow.h"
#include "GridView.h"
#include "HelpWindow.h"
#include "HexText.h"
#include "ListingModel.h"
#include "MemoryModel.h"
#include "RegisterModel.h"
#include "SampleListing.h"
#include "platform.h"

#include <QAction>
#include <QActionGroup>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <variant>

TfrmMain *frmMain = nullptr;

namespace {

constexpr QSize clientSize(1184, 725);
constexpr int rowHeight = 18;

const char helpText[] = "Clang parameters to compile ball.c:\n"
                        "clang --target=riscv32 -march=rv32i -static -S -fno-addrsig ball.c\n"
                        "Compile assembler in riscv64-unknown-elf-as, then link as below\n"
                        "SET THESE PARAMETERS IN Linker Script section:\n"
                        "    ROM (rwx) : ORIGIN = 0x00000000, LENGTH = 0x01000\n"
                        "    RAM (rwx) : ORIGIN = 0x00001000, LENGTH = 0x01000\n";

const char outputText[] = "Video controller port:\n"
                          " - 0x1b00 (short)   If not 0 => ball pos to be updated\n"
                          " - 0x1b02 (short)   Ball left position\n"
                          " - 0x1b04 (short)   Ball top position\n";

// The first of the faces that is installed, by its exact name: no
// substitute the font configuration might offer for a missing one.
QString firstInstalled(std::initializer_list<QLatin1String> faces,
                       QFontDatabase::SystemFont other) {
    const QStringList installed = QFontDatabase::families();
    for (QLatin1String face : faces)
        if (installed.contains(face, Qt::CaseInsensitive)) return face;
    return QFontDatabase::systemFont(other).family();
}

// Tahoma where installed, else Liberation Sans (Arial's metrics: the
// captions and help lines fit their places, measured), then DejaVu Sans.
QFont windowFont(int pixels) {
    static const QString face = firstInstalled(
        {QLatin1String("Tahoma"), QLatin1String("Liberation Sans"), QLatin1String("DejaVu Sans")},
        QFontDatabase::GeneralFont);
    QFont font(face);
    font.setPixelSize(pixels);
    return font;
}

// Courier where installed, else Courier New or its metric twin Liberation Mono.
QFont fixedFont(int pixels) {
    static const QString face =
        firstInstalled({QLatin1String("Courier"), QLatin1String("Courier New"),
                        QLatin1String("Liberation Mono"), QLatin1String("DejaVu Sans Mono")},
                       QFontDatabase::FixedFont);
    QFont font(face);
    font.setFixedPitch(true);
    font.setPixelSize(pixels);
    return font;
}

void setBackground(QWidget *w, QPalette::ColorRole role, const QColor &color) {
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

// What a row of the control table sets beyond name, place and text.
enum Setting : unsigned {
    Disabled = 1u << 0,
    HexField = 1u << 1, // 8 characters at most, typed keys through the hex filter
    ReadOnly = 1u << 2,
    ScrollBars = 1u << 3, // both, always shown
    CellLines = 1u << 4,
    // Anchors: every control keeps its distance to the left edge, and to the
    // top edge unless NotTop; these add the right and bottom edges.
    Right = 1u << 5,
    Bottom = 1u << 6,
    NotTop = 1u << 7,
};

int anchorsOf(unsigned settings) {
    return Anchors::Left | (settings & NotTop ? 0 : Anchors::Top) |
           (settings & Right ? Anchors::Right : 0) | (settings & Bottom ? Anchors::Bottom : 0);
}

// One control of the form, in tab order. The member's type is its kind.
struct Control {
    std::variant<QPushButton * TfrmMain::*, QLineEdit * TfrmMain::*, QPlainTextEdit * TfrmMain::*,
                 SourceEditor * TfrmMain::*, GridView * TfrmMain::*, QLabel * TfrmMain::*>
        member;
    const char *name;
    QRect rect;
    const char *text;
    unsigned settings;
};

// A component's member and its name, which is the member's.
#define MEMBER(name) &TfrmMain::name, #name

// The labels: 13 pixels high, in the window's font.
const struct {
    QLabel *TfrmMain::*member;
    const char *name;
    QPoint at;
    int width;
    const char *caption;
} labels[] = {
    {MEMBER(Label7), {336, 7}, 59, "Memory size"},
    {MEMBER(Label1), {412, 7}, 42, "Initial PC"},
    {MEMBER(Label2), {487, 7}, 71, "Initial stack ptr"},
    {MEMBER(Label8), {564, 7}, 74, "Video controller"},
    {MEMBER(Label6), {652, 7}, 124, "Execution block (insn/tick)"},
    {MEMBER(Label12), {336, 61}, 70, "Memory watch"},
    {MEMBER(Label11), {413, 61}, 53, "Current PC"},
    {MEMBER(Label9), {489, 61}, 72, "Text seg. start"},
    {MEMBER(Label3), {564, 61}, 67, "Text seg. end"},
    {MEMBER(Label10), {652, 61}, 117, "Exec. block interval (ms)"},
};

// The form's controls in tab order.
// clang-format off
const Control controls[] = {
    // member                      left, top, width, height text               settings
    {MEMBER(btnRun),                {8, 8, 75, 92},       "Run",               0},
    {MEMBER(btnStop),               {89, 8, 75, 25},      "Stop",              Disabled},
    {MEMBER(btnStep),               {89, 41, 75, 25},     "Step",              0},
    {MEMBER(btnReset),              {89, 75, 75, 25},     "Reset",             0},
    {MEMBER(btnRunAt),              {170, 41, 75, 25},    "Run at",            0},
    {MEMBER(editRunAt),             {251, 43, 64, 21},    "",                  HexField},
    {MEMBER(btnGoTo),               {170, 75, 75, 25},    "Go To",             0},
    {MEMBER(editGoTo),              {251, 77, 64, 21},    "",                  HexField},
    {MEMBER(editMemSize),           {336, 23, 64, 21},    "2000",              HexField},
    {MEMBER(editPC),                {412, 23, 64, 21},    "0",                 HexField},
    {MEMBER(editStack),             {490, 23, 64, 21},    "1A40",              HexField},
    {MEMBER(Edit2),                 {564, 23, 64, 21},    "1B00",              HexField},
    {MEMBER(editExecBlockSize),     {652, 23, 53, 21},    "750",               0},
    {MEMBER(editMemWatch),          {336, 77, 64, 21},    "1000",              HexField},
    {MEMBER(editCurPC),             {413, 77, 64, 21},    "0",                 Disabled},
    {MEMBER(editTextStart),         {489, 77, 64, 21},    "0",                 Disabled},
    {MEMBER(editTextEnd),           {564, 77, 64, 21},    "0",                 Disabled},
    {MEMBER(editExecBlockInterval), {652, 77, 33, 21},    "20",                0},
    {MEMBER(Memo1),                 {808, 8, 368, 92},    helpText,            ReadOnly | Right},
    {MEMBER(memoOutput),            {536, 628, 640, 89},  outputText,          Right | Bottom},
    {MEMBER(btnLoadAsm),            {8, 692, 367, 25},    "Load ASM",          Bottom | NotTop},
    {MEMBER(SourceContent),         {8, 335, 367, 350},   "",                  ScrollBars | Bottom},
    {MEMBER(RegDump),               {381, 106, 149, 611}, nullptr,             CellLines | Bottom},
    {MEMBER(DebInsn),               {536, 106, 640, 363}, nullptr,             Right},
    {MEMBER(ViewPort),              {8, 106, 367, 223},   "Running on RISC-V", 0},
    {MEMBER(DebMemory),             {536, 475, 640, 147}, nullptr,             Right},
};
// clang-format on

void setUp(QPushButton *b, const Control &c, QObject *) {
    b->setText(QString::fromLatin1(c.text));
    b->setAutoDefault(false);
}

void setUp(QLineEdit *e, const Control &c, QObject *keyFilter) {
    e->setText(QString::fromLatin1(c.text));
    if (c.settings & HexField) {
        e->setMaxLength(8);
        e->installEventFilter(keyFilter);
    }
}

void setUp(QPlainTextEdit *m, const Control &c, QObject *) {
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setTabChangesFocus(true);
    m->setReadOnly(c.settings & ReadOnly);
    const Qt::ScrollBarPolicy bars =
        c.settings & ScrollBars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    m->setHorizontalScrollBarPolicy(bars);
    m->setVerticalScrollBarPolicy(bars);
    m->setPlainText(QString::fromUtf8(c.text));
}

void setUp(GridView *g, const Control &c, QObject *) {
    g->setUniformRowHeight(rowHeight);
    g->setShowGrid(c.settings & CellLines);
}

// The view port: a panel with a centred caption.
void setUp(QLabel *l, const Control &c, QObject *) {
    l->setText(QString::fromLatin1(c.text));
    l->setAlignment(Qt::AlignCenter);
    l->setAutoFillBackground(true);
}

uint32_t hexValue(const QString &text) {
    return ConvertToInt(text);
}

// The control of the member's kind, set up as the row says.
template <typename Kind>
QWidget *createControl(TfrmMain *form, Kind *TfrmMain::*member, const Control &c) {
    auto *control = new Kind(form);
    setUp(control, c, form);
    form->*member = control;
    return control;
}

// A button's key: it does what a click on the button does, and only while
// the button is enabled (a click on a disabled button does nothing).
const struct {
    QPushButton *TfrmMain::*button;
    QKeyCombination key;
    const char *what;
} buttonKeys[] = {
    {&TfrmMain::btnRun, Qt::Key_F5, "Run until Stop, an error or a breakpoint"},
    {&TfrmMain::btnStop, Qt::SHIFT | Qt::Key_F5, "Stop the run after its current block"},
    {&TfrmMain::btnStep, Qt::Key_F10, "Step: execute one instruction"},
    {&TfrmMain::btnReset, Qt::CTRL | Qt::SHIFT | Qt::Key_F5,
     "Reset: registers cleared, pc and stack pointer from the fields"},
    {&TfrmMain::btnGoTo, Qt::CTRL | Qt::Key_G, "Go To: the pc to the address in the field"},
    {&TfrmMain::btnLoadAsm, Qt::CTRL | Qt::Key_L, "Load ASM: load the listing in the source memo"},
};

// What an action does, and its key.
QString withKey(const QAction *action) {
    return QStringLiteral("%1 (%2)").arg(action->toolTip(),
                                         action->shortcut().toString(QKeySequence::NativeText));
}

} // namespace

TfrmMain::TfrmMain(QWidget *Owner)
    : QWidget(Owner), execBlockSize(platform::strToInt), textSegEnd(hexValue) {
    createComponents();
    setRecording(true);
    createConsole();
    connectEvents();
    setUpFileGestures();
    createKeys();
    createTests();
    setUpViewGestures();
    setUpSourceEditor();

    RegDump->setColumnWidth(0, 32);
    RegDump->setColumnWidth(1, 112);
    RegDump->selectionModel()->setCurrentIndex(
        registerRows->index(0, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    const int listingWidths[] = {40, 100, 50, 2000};
    for (int c = 0; c < 4; ++c)
        DebInsn->setColumnWidth(c, listingWidths[c]);
    DebInsn->setIconSize(ListingModel::markerSize);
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

    for (const auto &l : labels) {
        auto *label = new QLabel(QString::fromLatin1(l.caption), this);
        label->setObjectName(QLatin1String(l.name));
        // Captions keep their width where the font runs wider than Tahoma.
        label->setGeometry(l.at.x(), l.at.y(), std::max(l.width, label->sizeHint().width()), 13);
        this->*l.member = label;
    }

    anchors = std::make_unique<Anchors>(clientSize);
    QWidget *previous = nullptr;
    for (const Control &c : controls) {
        QWidget *w =
            std::visit([&](auto member) { return createControl(this, member, c); }, c.member);
        w->setObjectName(QLatin1String(c.name));
        w->setGeometry(c.rect);
        if (c.settings & Disabled) w->setEnabled(false);
        if (c.settings & (Right | Bottom | NotTop)) anchors->add(w, anchorsOf(c.settings));
        if (!(w->focusPolicy() & Qt::TabFocus)) continue;
        if (previous) setTabOrder(previous, w);
        previous = w;
    }

    // What the tables do not say.
    // Disabled fields stay disabled, but their text reads well (a contrast
    // of 4.5:1 at least): a third of the way from the text to the background.
    QPalette readable = palette();
    const QColor text = readable.color(QPalette::Active, QPalette::Text);
    const QColor base = readable.color(QPalette::Disabled, QPalette::Base);
    const auto third = [](int from, int to) { return from + (to - from) / 3; };
    readable.setColor(QPalette::Disabled, QPalette::Text,
                      QColor(third(text.red(), base.red()), third(text.green(), base.green()),
                             third(text.blue(), base.blue())));
    setPalette(readable);
    setBackground(Memo1, QPalette::Base, Qt::yellow);
    SourceContent->setPlainText(sampleListingText());

    registerRows = new RegisterModel(this);
    RegDump->setModel(registerRows);
    listingRows = new ListingModel(this);
    listingRows->showBreakpoints(&breakpoints);
    DebInsn->setModel(listingRows);
    memoryRows = new MemoryModel(this);
    memoryRows->showWatched([this](uint32_t from, uint32_t to) {
        return std::any_of(watchpoints().begin(), watchpoints().end(), [&](const Watchpoint &w) {
            return w.address < to && from < uint64_t(w.address) + w.length;
        });
    });
    DebMemory->setModel(memoryRows);
    DebMemory->setFont(fixedFont(9));

    QFont caption = windowFont(21);
    caption.setBold(true);
    ViewPort->setFont(caption);
    setBackground(ViewPort, QPalette::Window, Qt::black);
    setBackground(ViewPort, QPalette::WindowText, QColor(0x80, 0x80, 0x00)); // olive
    Ball = new QWidget(ViewPort);
    Ball->setObjectName(QStringLiteral("Ball"));
    Ball->setGeometry(70, 56, 20, 20);
    Ball->setAutoFillBackground(true);
    setBackground(Ball, QPalette::Window, Qt::white);

    TimerStep = new QTimer(this);
    TimerStep->setObjectName(QStringLiteral("TimerStep"));
    TimerStep->setInterval(10);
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
        // The editing shortcuts and Delete, which arrives as the character
        // 127, are no typed characters. Any other key that brings text is
        // typing, whatever modifiers are held: Meta, Super, AltGr (Ctrl+Alt).
        static constexpr QKeySequence::StandardKey shortcuts[] = {
            QKeySequence::Copy,      QKeySequence::Paste, QKeySequence::Cut,
            QKeySequence::SelectAll, QKeySequence::Undo,  QKeySequence::Redo};
        const bool character =
            key->key() != Qt::Key_Delete &&
            std::none_of(std::begin(shortcuts), std::end(shortcuts),
                         [key](QKeySequence::StandardKey k) { return key->matches(k); });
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

QAction *TfrmMain::keyAction(const QString &text, const QKeySequence &key, const char *what) {
    auto *action = new QAction(text, this);
    action->setShortcut(key);
    action->setToolTip(QLatin1String(what));
    addAction(action);
    keyActions.append(action);
    return action;
}

// Every key is the form's, whichever control has the focus. The listing's
// and the registers' context menus offer the actions that have no button.
void TfrmMain::createKeys() {
    const auto key = [this](const QString &text, QKeyCombination combination, const char *what) {
        return keyAction(text, combination, what);
    };
    for (const auto &k : buttonKeys) {
        QPushButton *button = this->*k.button;
        QAction *action = key(button->text(), k.key, k.what);
        connect(action, &QAction::triggered, button, &QPushButton::click);
        button->setToolTip(withKey(action));
    }

    actRunToCursor = key(QStringLiteral("Run to cursor"), Qt::CTRL | Qt::Key_F10,
                         "Run to cursor: run until the selected listing row, as Run at does");
    connect(actRunToCursor, &QAction::triggered, this,
            [this] { platform::guarded([this] { runToCursor(); }); });
    btnRunAt->setToolTip(QStringLiteral("Run until the address in the field; ") +
                         withKey(actRunToCursor));
    actToggleBreakpoint = key(QStringLiteral("Toggle breakpoint"), Qt::Key_F9,
                              "Toggle breakpoint on the selected listing row");
    connect(actToggleBreakpoint, &QAction::triggered, this,
            [this] { toggleBreakpoint(selectedListingRow()); });
    actConsole = key(QStringLiteral("Console"), consoleKey[0],
                     "Console: the program's output and input, its calls' convention");
    connect(actConsole, &QAction::triggered, this, &TfrmMain::showConsole);
    memoOutput->setToolTip(QStringLiteral("The video port's log; the program's own output is in "
                                          "its console (%1)")
                               .arg(consoleKey.toString(QKeySequence::NativeText)));
    createHistoryActions();
    btnStep->setToolTip(btnStep->toolTip() + QStringLiteral("; ") + withKey(actStepBack));
    btnRun->setToolTip(btnRun->toolTip() + QStringLiteral("; ") + withKey(actRunBack));
    QAction *actHelp = key(QStringLiteral("Help"), Qt::Key_F1, "Keys, gestures and about");
    connect(actHelp, &QAction::triggered, this, &TfrmMain::showHelp);
    actClearBreakpoints = new QAction(QStringLiteral("Clear all breakpoints"), this);
    connect(actClearBreakpoints, &QAction::triggered, this, &TfrmMain::clearBreakpoints);

    connect(DebInsn, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { toggleBreakpoint(index.row()); });
    connect(DebInsn->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfrmMain::updateListingActions);
    DebInsn->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DebInsn, &QWidget::customContextMenuRequested, this, &TfrmMain::showListingMenu);

    registerFormats = new QActionGroup(this);
    const std::pair<const char *, RegisterModel::Format> formats[] = {
        {"Hex", RegisterModel::Format::Hex},
        {"Signed decimal", RegisterModel::Format::Signed},
        {"Unsigned decimal", RegisterModel::Format::Unsigned}};
    for (const auto &[name, format] : formats) {
        QAction *action = registerFormats->addAction(QLatin1String(name));
        action->setCheckable(true);
        action->setChecked(format == registerRows->format());
        connect(action, &QAction::triggered, this,
                [this, f = format] { registerRows->setFormat(f); });
    }
    RegDump->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RegDump, &QWidget::customContextMenuRequested, this, &TfrmMain::showRegisterMenu);
    // The same keys in the console: Run, Stop and Step where the input is typed.
    console->addActions(keyActions);
    updateListingActions();
}

int TfrmMain::selectedListingRow() const {
    return DebInsn->currentIndex().row();
}

// Toggle breakpoint wants an instruction row, Run to cursor that too and an
// enabled Run at, Clear all breakpoints a breakpoint.
void TfrmMain::updateListingActions() {
    const int row = selectedListingRow();
    const bool instruction =
        row >= 0 && row < listingRows->rowCount() && listingRows->tag(row) >= 0;
    actToggleBreakpoint->setEnabled(instruction);
    actRunToCursor->setEnabled(instruction && btnRunAt->isEnabled());
    actClearBreakpoints->setEnabled(!breakpoints.empty());
    updateHistoryActions();
}

void TfrmMain::showListingMenu(QPoint at) {
    const QModelIndex index = DebInsn->indexAt(at);
    if (index.isValid()) {
        DebInsn->selectRowOnly(index.row()); // the actions take the row under the mouse
        updateListingActions();
    }
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addActions({actToggleBreakpoint, actRunToCursor});
    menu->addSeparator();
    menu->addAction(actClearBreakpoints);
    menu->addSeparator();
    menu->addActions({actStepBack, actRunBack});
    menu->setToolTipsVisible(true);
    menu->popup(DebInsn->viewport()->mapToGlobal(at));
}

void TfrmMain::showRegisterMenu(QPoint at) {
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addActions(registerFormats->actions());
    menu->popup(RegDump->viewport()->mapToGlobal(at));
}

void TfrmMain::showHelp() {
    if (!help) help = new HelpWindow(keyActions, this);
    help->showBeside(*this);
}
