// The source memo under a long program: a key typed at the top of a
// 10,000-line source, highlighted and with its line numbers, against the
// same in a listing's plain look; the worst key, one that opens a /* comment
// over every line below; and the first highlighting of the whole source.
// Each key goes through the event loop as a user's does and ends with the
// memo painted. Runs on any Qt platform; the benchmarks use the offscreen one.
#include "SourceEditor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>

#include <memory>

namespace {

constexpr int sourceLines = 10'000;

QString longSource() {
    static const char *const body[] = {
        "f%1:\taddi\tsp, sp, -16      # frame",
        "\tsw\tra, 12(sp)",
        "\tli\ta5, 0x12345678",
        "\tla\ta4, table",
        "1:\taddi\ta0, a0, -1",
        "\tbnez\ta0, 1b",
        "\t.word\t1, 2, 3",
        "\t.asciz\t\"text # not a comment\"",
        "\tlw\tra, 12(sp)",
        "\tret",
    };
    QString s;
    for (int i = 0; i < sourceLines; ++i)
        s += (i % 10 == 0 ? QString::fromLatin1(body[0]).arg(i / 10)
                          : QString::fromLatin1(body[i % 10])) +
             u'\n';
    return s;
}

std::unique_ptr<SourceEditor> shownEditor(bool assembly) {
    auto editor = std::make_unique<SourceEditor>(nullptr);
    editor->resize(367, 350);
    editor->setPlainText(longSource());
    editor->setAssembly(assembly);
    editor->show();
    QCoreApplication::processEvents();
    editor->moveCursor(QTextCursor::Start);
    return editor;
}

// A key as the user types it: pressed, handled, the memo painted.
void typeKey(SourceEditor &editor, int key, const QString &text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&editor, &release);
    QCoreApplication::processEvents();
    editor.viewport()->repaint();
}

// One iteration: a letter typed at the top and taken back with Backspace.
void typeAtTop(benchmark::State &state, bool assembly) {
    const auto editor = shownEditor(assembly);
    for (auto _ : state) {
        typeKey(*editor, Qt::Key_X, QStringLiteral("x"));
        typeKey(*editor, Qt::Key_Backspace, QString(QChar(8)));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

void BM_TypeAtTopHighlighted(benchmark::State &state) {
    typeAtTop(state, true);
}
BENCHMARK(BM_TypeAtTopHighlighted)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TypeAtTopListingLook(benchmark::State &state) {
    typeAtTop(state, false);
}
BENCHMARK(BM_TypeAtTopListingLook)->Unit(benchmark::kMicrosecond)->UseRealTime();

// "/*" typed at the top makes every line below a comment, and the
// Backspace after it every line code again: each of the two keys
// highlights all 10,000 lines.
void BM_OpenCommentAtTop(benchmark::State &state) {
    const auto editor = shownEditor(true);
    typeKey(*editor, Qt::Key_Slash, QStringLiteral("/"));
    for (auto _ : state) {
        typeKey(*editor, Qt::Key_Asterisk, QStringLiteral("*"));
        typeKey(*editor, Qt::Key_Backspace, QString(QChar(8)));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_OpenCommentAtTop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening a 10,000-line source: its text set and every line highlighted.
void BM_HighlightWholeSource(benchmark::State &state) {
    const auto editor = shownEditor(true);
    const QString source = longSource();
    for (auto _ : state)
        editor->setPlainText(source);
    state.SetItemsProcessed(state.iterations() * sourceLines);
}
BENCHMARK(BM_HighlightWholeSource)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
