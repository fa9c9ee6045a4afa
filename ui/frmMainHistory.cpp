// Going back in time and watching memory: Step back, Run back, and the
// watchpoints of the memory watch's menu. The machine records and undoes;
// the window shows where that left the program.
#include "frmMainU.h"

#include "ConsoleWindow.h"
#include "GridView.h"
#include "HexText.h"
#include "ListingModel.h"
#include "MemoryModel.h"
#include "platform.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTime>

#include <algorithm>
#include <optional>

namespace {

// A line of the window's log, time-stamped as the video port's are.
void logLine(QPlainTextEdit *log, const QString &text) {
    log->appendPlainText(platform::timeStamp(QTime::currentTime()) + QStringLiteral(" - ") + text);
    log->moveCursor(QTextCursor::End);
}

QString hexAddress(uint32_t address) {
    return ConvertToString(int32_t(address));
}

// As a number: the little-endian value, as a store writes it. Else the
// bytes in memory order, as the memory watch shows them.
QString watchedValue(const std::string &bytes, bool asNumber = true) {
    QString text;
    const auto digits = [&text](char c) {
        text += QStringLiteral("%1").arg(unsigned(uint8_t(c)), 2, 16, QLatin1Char('0')).toUpper();
    };
    if (asNumber)
        std::for_each(bytes.rbegin(), bytes.rend(), digits);
    else
        std::for_each(bytes.begin(), bytes.end(), digits);
    return text;
}

} // namespace

void TfrmMain::createHistoryActions() {
    actStepBack = keyAction(QStringLiteral("Step back"), stepBackKey,
                            "Step back: undo the last instruction, with what it printed and read");
    actRunBack = keyAction(QStringLiteral("Run back"), runBackKey,
                           "Run back: go back to a breakpoint, a watched write or the start of "
                           "the history");
    connect(actStepBack, &QAction::triggered, this, &TfrmMain::stepBackAction);
    connect(actRunBack, &QAction::triggered, this, &TfrmMain::runBackAction);
}

// Only while idle (no run, no step waiting for input) with something to
// undo. Step's button says idle first: a run disables it before its state
// changes, and enables it again before the state is idle.
void TfrmMain::updateHistoryActions() {
    const bool back = btnStep->isEnabled() && runState == Idle && inputWait == Waiting::None &&
                      programLoaded() && historyDepth() > 0;
    actStepBack->setEnabled(back);
    actRunBack->setEnabled(back);
}

void TfrmMain::stepBackAction() {
    if (!actStepBack->isEnabled()) return;
    const uint64_t before = historyDepth();
    platform::guarded([&] {
        stepBack(1);
        wentBack(before, {});
    });
}

void TfrmMain::runBackAction() {
    if (!actRunBack->isEnabled()) return;
    const uint64_t before = historyDepth();
    platform::guarded([&] {
        const BackStop stop = runBack([this](uint32_t pc) { return breakpoints.contains(pc); });
        switch (stop) {
        case BackStop::Breakpoint:
            wentBack(before, QStringLiteral(", to the breakpoint at ") + hexAddress(cpu.pc));
            break;
        case BackStop::Watch:
            wentBack(before, QStringLiteral(", to a watched write"));
            showWatchHit();
            break;
        case BackStop::Start:
            wentBack(before, QStringLiteral(", to the start of the history"));
            break;
        }
    });
}

// The views as the machine now is: output cut back, the ball where it was,
// registers, memory and listing refreshed; then one line in the log.
void TfrmMain::wentBack(uint64_t depthBefore, const QString &where) {
    const uint64_t back = depthBefore - historyDepth();
    console->cutOutput(environment.outputWritten());
    if (videoShown())
        Ball->move(videoPosition().left, videoPosition().top);
    else
        Ball->move(ballAtStart); // before the run's first update
    RefreshDebug();
    logLine(
        memoOutput,
        QStringLiteral("Went back %1 instruction%2%3").arg(back).arg(back == 1 ? "" : "s", where));
}

// The written row selected and scrolled to, the writing instruction
// selected in the listing (the pc's arrow on the next one), and a line in
// the log with the values before and after.
void TfrmMain::showWatchHit() {
    watchStopped = false;
    const WatchHit &hit = watchHit();
    // The bytes the write changed; all of them when it wrote the same value.
    size_t first = 0, last = hit.after.size();
    while (first < last && hit.before[first] == hit.after[first])
        ++first;
    while (last > first && hit.before[last - 1] == hit.after[last - 1])
        --last;
    if (first == last) first = 0, last = hit.after.size();
    const uint32_t written = hit.range.address + uint32_t(first);
    showMemoryAt(written);
    for (int row = 0; row < listingRows->rowCount(); ++row) {
        if (listingRows->tag(row) != qint64(hit.pc)) continue;
        DebInsn->selectRowOnly(row);
        const int top = DebInsn->TopRow();
        if (row < top || row > top + DebInsn->VisibleRowCount()) DebInsn->setTopRow(row);
        break;
    }
    // A long range names the bytes that changed, a short one its value.
    QString what;
    if (hit.after.size() <= 8) {
        what = QStringLiteral("Watchpoint %1 written by %2: %3 -> %4")
                   .arg(hexAddress(hit.range.address), hexAddress(hit.pc), watchedValue(hit.before),
                        watchedValue(hit.after));
    } else {
        const size_t n = std::min<size_t>(last - first, 16);
        what = QStringLiteral("Watchpoint %1 written by %2 at %3: %4 -> %5")
                   .arg(hexAddress(hit.range.address), hexAddress(hit.pc), hexAddress(written),
                        watchedValue(hit.before.substr(first, n), false),
                        watchedValue(hit.after.substr(first, n), false));
    }
    logLine(memoOutput, what);
}

void TfrmMain::watchMemory(uint32_t address, uint32_t length) {
    std::vector<Watchpoint> ranges = watchpoints();
    ranges.push_back({address, length});
    setWatchpoints(std::move(ranges));
    memoryRows->watchedChanged();
}

void TfrmMain::clearWatchpoints() {
    setWatchpoints({});
    memoryRows->watchedChanged();
}

// The byte under the mouse, read from the row's text: the address and ": ",
// three characters per byte, then "; " and one character per byte.
void TfrmMain::addWatchActions(QMenu *menu, QPoint at) {
    menu->addSeparator();
    const QModelIndex index = DebMemory->indexAt(at);
    std::optional<uint32_t> byte;
    if (programLoaded() && index.isValid()) {
        const int margin =
            DebMemory->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DebMemory) + 1;
        const int character =
            (at.x() - DebMemory->visualRect(index).left() - margin) /
            std::max(1, QFontMetrics(DebMemory->font()).horizontalAdvance(QLatin1Char('0')));
        const int offset =
            std::clamp(character < 60 ? (character - 10) / 3 : character - 60, 0, 15);
        byte = std::min(uint32_t(index.row()) * 16 + uint32_t(offset), uint32_t(memorySize) - 1);
    }
    const auto watch = [&](const QString &text, uint32_t address, uint32_t length, bool can) {
        QAction *a = menu->addAction(text.arg(hexAddress(address)));
        a->setEnabled(can && uint64_t(address) + length <= uint64_t(memorySize));
        connect(a, &QAction::triggered, this,
                [this, address, length] { watchMemory(address, length); });
    };
    const uint32_t b = byte.value_or(0);
    watch(QStringLiteral("Watch byte %1"), b, 1, byte.has_value());
    watch(QStringLiteral("Watch half-word %1"), b & ~1u, 2, byte.has_value());
    watch(QStringLiteral("Watch word %1"), b & ~3u, 4, byte.has_value());
    // The selected rows, from the first to the last.
    int low = -1, high = -1;
    for (const QModelIndex &selected : DebMemory->selectionModel()->selectedRows()) {
        low = low < 0 ? selected.row() : std::min(low, selected.row());
        high = std::max(high, selected.row());
    }
    const uint32_t from = uint32_t(std::max(low, 0)) * 16;
    const uint32_t to = std::min<uint32_t>(uint32_t(high + 1) * 16, uint32_t(memorySize));
    const bool rows = programLoaded() && low >= 0 && to > from;
    watch(rows ? QStringLiteral("Watch the selected rows %1-") + hexAddress(to - 1)
               : QStringLiteral("Watch the selected rows"),
          from, to - from, rows);
    QAction *clear = menu->addAction(QStringLiteral("Clear watchpoints"));
    clear->setEnabled(!watchpoints().empty());
    connect(clear, &QAction::triggered, this, &TfrmMain::clearWatchpoints);
}
