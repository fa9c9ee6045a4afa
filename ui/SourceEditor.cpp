#include "SourceEditor.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace {

bool nameStart(QChar c) {
    return c.isLetter() || c == u'_' || c == u'.' || c == u'$';
}

bool nameChar(QChar c) {
    return nameStart(c) || c.isDigit();
}

bool isRegister(QStringView word) {
    static const QStringList abi = {QStringLiteral("zero"), QStringLiteral("ra"),
                                    QStringLiteral("sp"),   QStringLiteral("gp"),
                                    QStringLiteral("tp"),   QStringLiteral("fp")};
    const auto numbered = [&](QChar first, int last) {
        if (word.size() < 2 || word.size() > 3 || word[0] != first) return false;
        bool ok = false;
        const int n = word.mid(1).toInt(&ok);
        // No leading zero: "a01" is no register.
        return ok && n <= last && (word.size() == 2 || word[1] != u'0');
    };
    if (numbered(u'x', 31) || numbered(u'a', 7) || numbered(u's', 11)) return true;
    if (numbered(u't', 6)) return true;
    for (const QString &name : abi)
        if (word == name) return true;
    return false;
}

// Where a /* comment that opened on a line above goes on.
constexpr int inComment = 1;

} // namespace

AsmHighlighter::AsmHighlighter(QObject *parent) : QSyntaxHighlighter(parent) {
    const auto set = [this](Part part, QColor colour, bool bold = false, bool italic = false) {
        formats[part].setForeground(colour);
        if (bold) formats[part].setFontWeight(QFont::Bold);
        formats[part].setFontItalic(italic);
    };
    set(Comment, QColor(0x6A, 0x73, 0x7D), false, true);
    set(Label, QColor(0x80, 0x40, 0x00), true);
    set(Directive, QColor(0x8B, 0x00, 0x8B));
    set(Mnemonic, QColor(0x00, 0x00, 0xC0), true);
    set(Register, QColor(0x00, 0x70, 0x70));
    set(Number, QColor(0xA0, 0x50, 0x00));
    set(String, QColor(0x00, 0x80, 0x00));
}

// One pass over the line, statement by statement (';' separates them):
// labels, then the mnemonic or directive, then its operands.
void AsmHighlighter::highlightBlock(const QString &text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    setCurrentBlockState(0);
    if (previousBlockState() == inComment) {
        const qsizetype end = text.indexOf(QLatin1String("*/"));
        if (end < 0) {
            setFormat(0, int(n), formats[Comment]);
            setCurrentBlockState(inComment);
            return;
        }
        setFormat(0, int(end + 2), formats[Comment]);
        i = end + 2;
    }
    bool statementStart = true;
    while (i < n) {
        const QChar c = text[i];
        if (c == u' ' || c == u'\t' || c == u',' || c == u'(' || c == u')') {
            ++i;
            continue;
        }
        if (c == u';') {
            statementStart = true;
            ++i;
            continue;
        }
        if (c == u'#') {
            setFormat(int(i), int(n - i), formats[Comment]);
            return;
        }
        if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0) {
                setFormat(int(i), int(n - i), formats[Comment]);
                setCurrentBlockState(inComment);
                return;
            }
            setFormat(int(i), int(end + 2 - i), formats[Comment]);
            i = end + 2;
            continue;
        }
        if (c == u'"') {
            qsizetype j = i + 1;
            while (j < n && text[j] != u'"')
                j += text[j] == u'\\' ? 2 : 1;
            j = std::min(j + 1, n);
            setFormat(int(i), int(j - i), formats[String]);
            i = j;
            continue;
        }
        if (c == u'\'') { // a character constant: 'a or 'a'
            qsizetype j = std::min(i + (i + 1 < n && text[i + 1] == u'\\' ? 3 : 2), n);
            if (j < n && text[j] == u'\'') ++j;
            setFormat(int(i), int(j - i), formats[Number]);
            i = j;
            continue;
        }
        if (c.isDigit()) {
            qsizetype j = i + 1;
            while (j < n && (text[j].isLetterOrNumber() || text[j] == u'_'))
                ++j;
            // "1:" is a numeric label, "1b" and "1f" refer to one.
            if (statementStart && j < n && text[j] == u':') {
                setFormat(int(i), int(j + 1 - i), formats[Label]);
                i = j + 1;
                continue;
            }
            setFormat(int(i), int(j - i), formats[Number]);
            statementStart = false;
            i = j;
            continue;
        }
        if (nameStart(c)) {
            qsizetype j = i + 1;
            while (j < n && nameChar(text[j]))
                ++j;
            const QStringView word = QStringView(text).mid(i, j - i);
            qsizetype after = j;
            while (after < n && (text[after] == u' ' || text[after] == u'\t'))
                ++after;
            if (statementStart && after < n && text[after] == u':') {
                setFormat(int(i), int(after + 1 - i), formats[Label]);
                i = after + 1;
                continue;
            }
            if (statementStart)
                setFormat(int(i), int(j - i), formats[c == u'.' ? Directive : Mnemonic]);
            else if (isRegister(word))
                setFormat(int(i), int(j - i), formats[Register]);
            statementStart = false;
            i = j;
            continue;
        }
        if (c == u'%') { // %hi( and the other operators of relocations
            qsizetype j = i + 1;
            while (j < n && nameChar(text[j]))
                ++j;
            setFormat(int(i), int(j - i), formats[Directive]);
            i = j;
            continue;
        }
        statementStart = false;
        ++i;
    }
}

// ---- The gutter ---------------------------------------------------------------

class Gutter : public QWidget {
public:
    explicit Gutter(SourceEditor *owner) : QWidget(owner), editor(owner) {}
    QSize sizeHint() const override { return {editor->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent *event) override { editor->paintGutter(event); }

private:
    SourceEditor *editor;
};

SourceEditor::SourceEditor(QWidget *parent) : QPlainTextEdit(parent) {
    highlighter = new AsmHighlighter(this);
    gutter = new Gutter(this);
    gutter->hide();
    connect(this, &QPlainTextEdit::updateRequest, this, &SourceEditor::updateGutter);
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this] { setViewportMargins(gutterWidth(), 0, 0, 0); });

    findBar = new QWidget(this);
    findBar->setObjectName(QStringLiteral("findBar"));
    findBar->setAutoFillBackground(true);
    findText = new QLineEdit(findBar);
    findText->setObjectName(QStringLiteral("findText"));
    findText->setPlaceholderText(QStringLiteral("Find"));
    findText->setToolTip(QStringLiteral("Text to find, in any case: Enter or F3 the next match, "
                                        "Shift+Enter or Shift+F3 the previous, Esc closes"));
    findText->setClearButtonEnabled(true);
    findText->installEventFilter(this);
    findStatus = new QLabel(findBar);
    findStatus->setObjectName(QStringLiteral("findStatus"));
    auto *row = new QHBoxLayout(findBar);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(findText, 1);
    row->addWidget(findStatus);
    findBar->hide();
    // As the user types, the match grows from where it began.
    connect(findText, &QLineEdit::textEdited, this, [this] { find(false, true); });
}

void SourceEditor::setAssembly(bool assembly) {
    if (assembly == this->assembly()) return;
    if (assembly) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPixelSize(std::max(12, font().pixelSize()));
        setFont(fixed);
        highlighter->setDocument(document());
    } else {
        highlighter->setDocument(nullptr);
        setFont(QFont()); // the form's again
    }
    gutter->setVisible(assembly);
    setViewportMargins(gutterWidth(), 0, 0, 0);
    placeFindBar();
}

int SourceEditor::gutterWidth() const {
    if (!assembly()) return 0;
    int digits = 1;
    for (int lines = std::max(1, blockCount()); lines >= 10; lines /= 10)
        ++digits;
    return 8 + fontMetrics().horizontalAdvance(u'9') * std::max(digits, 3);
}

void SourceEditor::updateGutter(const QRect &rect, int dy) {
    if (!gutter->isVisible()) return;
    if (dy != 0)
        gutter->scroll(0, dy);
    else
        gutter->update(0, rect.y(), gutter->width(), rect.height());
}

void SourceEditor::paintGutter(QPaintEvent *event) {
    QPainter painter(gutter);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.setFont(font());
    const int current = textCursor().blockNumber();
    // Only the lines on screen: a long source costs no more than a short one.
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int height = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        if (block.isVisible() && bottom >= event->rect().top()) {
            if (block.blockNumber() == current)
                painter.setPen(palette().color(QPalette::Active, QPalette::Text));
            painter.drawText(0, top, gutter->width() - 4, height, Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
            if (block.blockNumber() == current)
                painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        }
        block = block.next();
        top = bottom;
    }
}

void SourceEditor::resizeEvent(QResizeEvent *event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    gutter->setGeometry(r.left(), r.top(), gutterWidth(), r.height());
    placeFindBar();
}

void SourceEditor::placeFindBar() {
    const QRect area = viewport()->geometry();
    const int width = std::min(area.width(), std::max(200, area.width() * 2 / 3));
    const int height = findBar->sizeHint().height();
    findBar->setGeometry(area.right() + 1 - width, area.top(), width, height);
}

void SourceEditor::openFind() {
    const QString selected = textCursor().selectedText();
    // A selection across lines holds U+2029 between them: not a text to find.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        findText->setText(selected);
    placeFindBar();
    findBar->show();
    findBar->raise();
    findText->setFocus(Qt::ShortcutFocusReason);
    findText->selectAll();
}

bool SourceEditor::findNext(bool backward) {
    if (findText->text().isEmpty()) {
        openFind();
        return false;
    }
    return find(backward, false);
}

bool SourceEditor::find(bool backward, bool fromSelectionStart) {
    const QString text = findText->text();
    findStatus->clear();
    findText->setStyleSheet(QString());
    if (text.isEmpty()) return false;
    QTextCursor from = textCursor();
    if (fromSelectionStart) from.setPosition(from.selectionStart());
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextCursor found = document()->find(text, from, flags);
    if (found.isNull()) {
        // Past the last match: from the other end.
        QTextCursor other(document());
        if (backward) other.movePosition(QTextCursor::End);
        found = document()->find(text, other, flags);
        if (!found.isNull()) findStatus->setText(QStringLiteral("wrapped"));
    }
    if (found.isNull()) {
        findStatus->setText(QStringLiteral("not found"));
        findText->setStyleSheet(QStringLiteral("background: #FFC8C8"));
        return false;
    }
    setTextCursor(found);
    centerCursor();
    return true;
}

void SourceEditor::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && findBar->isVisible()) {
        findBar->hide();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Enter, Shift+Enter and Esc in the find bar's field.
bool SourceEditor::eventFilter(QObject *watched, QEvent *event) {
    if (watched == findText && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            findBar->hide();
            setFocus(Qt::ShortcutFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            find(key->modifiers() & Qt::ShiftModifier, false);
            return true;
        }
    }
    return QPlainTextEdit::eventFilter(watched, event);
}
