// The source memo. A listing shows as the window's other text does; assembly
// source (opened from a .s file or assembled) in a fixed-pitch font, with
// its parts in colour and line numbers in a gutter. Either finds text: a
// small bar over its top right corner (Ctrl+F), F3 and Shift+F3 the next
// and previous match.
#pragma once

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QLabel;
class QLineEdit;

// GNU as's RISC-V source: comments (# and /* */), labels, directives,
// mnemonics, registers, numbers and strings. One line at a time; the
// line's state says whether a /* comment goes on past it.
class AsmHighlighter : public QSyntaxHighlighter {
public:
    enum Part { Comment, Label, Directive, Mnemonic, Register, Number, String, Parts };
    explicit AsmHighlighter(QObject *parent);
    const QTextCharFormat &format(Part part) const { return formats[part]; }

protected:
    void highlightBlock(const QString &text) override;

private:
    QTextCharFormat formats[Parts];
};

class SourceEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit SourceEditor(QWidget *parent);

    // Assembly source's look (true) or a listing's, whose font is the one
    // set on the memo.
    void setAssembly(bool assembly);
    bool assembly() const { return highlighter->document() != nullptr; }
    AsmHighlighter *highlighter;

    // The find bar, its text field and what it says of the last search.
    QWidget *findBar;
    QLineEdit *findText;
    QLabel *findStatus;
    void openFind(); // the selection (within a line) as the text to find
    // The next (or previous) match of the find bar's text after the cursor,
    // from the other end when none is left; false when there is none.
    bool findNext(bool backward = false);

    // The gutter's width for the document's line count; 0 for a listing.
    int gutterWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class Gutter;
    QWidget *gutter;
    QFont listingFont;
    void paintGutter(QPaintEvent *event);
    void updateGutter(const QRect &rect, int dy);
    void placeFindBar();
    bool find(bool backward, bool fromSelectionStart);
};
