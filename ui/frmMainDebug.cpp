// The debug views: registers, current PC, the listing's current row and the
// memory watch. They are pulled after steps, never pushed by the core.
#include "frmMainU.h"

#include "GridView.h"
#include "HexText.h"
#include "ListingModel.h"
#include "MemoryModel.h"
#include "RegisterModel.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextDocument>

#include "platform.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

namespace {

// The memory watch's menu lists this many symbols, the lowest addresses first.
constexpr size_t maxMenuSymbols = 50;

} // namespace

void TfrmMain::RefreshDebug() {
    refreshViews(true);
}

// Registers and memory rows that this refresh changes are marked, and the
// marks of the refresh before go; without `markChanges` they stay.
void TfrmMain::refreshViews(bool markChanges) {
    RegisterModel::Values registers;
    for (int i = 0; i < 32; ++i)
        registers[size_t(i)] = cpu.getRegister(i);
    registerRows->show(registers, markChanges);
    editCurPC->setText(ConvertToString(int32_t(cpu.pc)));

    // The first row tagged with the pc; rows without an instruction carry -1,
    // which no 32-bit pc equals.
    // Its arrow moves with the pc, off the listing when no row has it.
    const int rows = listingRows->rowCount();
    int pcRow = -1;
    for (int row = 0; row < rows; ++row) {
        if (listingRows->tag(row) != qint64(cpu.pc)) continue;
        DebInsn->selectRowOnly(row);
        const int top = DebInsn->TopRow();
        if (row < top || row > top + DebInsn->VisibleRowCount()) DebInsn->setTopRow(row);
        pcRow = row;
        break;
    }
    listingRows->setPcRow(pcRow);
    markSource();
    updateHistoryActions();

    memoryRows->startRefresh(markChanges);
    if (!memory || !memorySnapshot || memorySize <= 0) return;
    // Only the pages that stores flagged since the last refresh can differ
    // from the snapshot, so a refresh costs what the program changed, not
    // what memory holds. A store flags the page it begins on and may end in
    // the first row of the next, so that row is compared as well.
    const auto size = uint32_t(memorySize);
    const char *now = memory.get();
    char *shown = memorySnapshot.get();
    std::vector<uint8_t> &flags = cpu.writtenPages;
    constexpr uint32_t pageBytes = uint32_t(1) << RiscV::pageBits;
    uint64_t next = 0; // the first byte not yet compared: rows go in ascending order
    uint8_t *const first = flags.data(), *const last = first + flags.size();
    for (uint8_t *f = first; f != last; ++f) {
        // memchr, not std::find: a 2 GiB memory has half a million flags.
        f = static_cast<uint8_t *>(std::memchr(f, 1, size_t(last - f)));
        if (f == nullptr) break;
        *f = 0;
        const uint64_t pageStart = uint64_t(f - first) << RiscV::pageBits;
        const uint64_t end = std::min<uint64_t>(size, pageStart + pageBytes + 16);
        for (uint64_t at = std::max(next, pageStart); at < end; at += 16) {
            const auto n = size_t(std::min<uint64_t>(16, size - at));
            if (std::memcmp(now + at, shown + at, n) == 0) continue;
            std::memcpy(shown + at, now + at, n);
            RedrawMemoryRow(int(at / 16));
        }
        next = std::max(next, end);
    }
}

// The model builds a row's text from the snapshot when the view paints it.
void TfrmMain::RedrawMemoryRow(int row) {
    memoryRows->rowChanged(row);
}

void TfrmMain::showMemoryAt(uint32_t address) {
    const int row = int(std::min<uint64_t>(address / 16, uint64_t(memoryRows->rowCount() - 1)));
    DebMemory->setTopRow(row);
    DebMemory->selectRowOnly(row);
}

// The addresses are as wide as their hex digits: a program at 0x10000 has
// five. Beside them stands the gutter of the breakpoint's disc and the pc's
// arrow, so that neither hides a digit.
void TfrmMain::fitAddressColumn() {
    qint64 highest = 0;
    for (const ListingRow &row : listingRows->listing().rows)
        highest = std::max(highest, row.tag);
    const QString widest(QString::number(highest, 16).size() + 1, QLatin1Char('0'));
    const int margin =
        DebInsn->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DebInsn) + 1;
    DebInsn->setColumnWidth(0, ListingModel::markerSize.width() + 4 * margin +
                                   DebInsn->fontMetrics().horizontalAdvance(widest));
}

void TfrmMain::RedrawMemory() {
    memoryRows->attach(memorySnapshot.get(), uint32_t(memorySize));
    DebMemory->selectRowOnly(0);
    DebMemory->setTopRow(0);
}

// Enter in "Memory watch" scrolls the memory watch there; its context menu
// goes to the data, the stack and the program's symbols. Edits of the
// source memo let go of its program's lines.
void TfrmMain::setUpViewGestures() {
    connect(editMemWatch, &QLineEdit::returnPressed, this, [this] {
        platform::guarded([this] { showMemoryAt(ConvertToInt(editMemWatch->text())); });
    });
    DebMemory->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DebMemory, &QWidget::customContextMenuRequested, this, &TfrmMain::showMemoryMenu);
    connect(SourceContent->document(), &QTextDocument::contentsChange, this,
            &TfrmMain::sourceEdited);
}

void TfrmMain::showMemoryMenu(QPoint at) {
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool loaded = programLoaded();
    const auto goTo = [this](QMenu *in, const QString &text, std::optional<uint32_t> address) {
        QAction *action = in->addAction(
            address ? QStringLiteral("%1\t%2").arg(text, ConvertToString(int32_t(*address)))
                    : text);
        action->setEnabled(address.has_value());
        if (address)
            connect(action, &QAction::triggered, this, [this, a = *address] { showMemoryAt(a); });
    };
    goTo(menu, QStringLiteral("Data"), loaded ? marks.data : std::nullopt);
    goTo(menu, QStringLiteral("Stack (sp)"),
         loaded ? std::optional<uint32_t>(cpu.getRegister(2)) : std::nullopt);
    // The symbols inside memory, by address; a long table shows its first ones.
    std::vector<std::pair<uint32_t, const std::string *>> inside;
    if (loaded)
        for (const auto &[name, address] : symbols)
            if (address < uint32_t(memorySize)) inside.emplace_back(address, &name);
    std::sort(inside.begin(), inside.end(), [](const auto &a, const auto &b) {
        return std::tie(a.first, *a.second) < std::tie(b.first, *b.second);
    });
    QMenu *named = menu->addMenu(QStringLiteral("Symbol"));
    named->setEnabled(!inside.empty());
    for (size_t i = 0; i < std::min(inside.size(), maxMenuSymbols); ++i)
        goTo(named, QString::fromStdString(*inside[i].second), inside[i].first);
    if (inside.size() > maxMenuSymbols)
        named->addAction(QStringLiteral("(%1 more)").arg(inside.size() - maxMenuSymbols))
            ->setEnabled(false);
    addWatchActions(menu, at);
    menu->popup(DebMemory->viewport()->mapToGlobal(at));
}
