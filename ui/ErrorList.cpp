#include "ErrorList.h"

#include "WindowPlacement.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

constexpr QSize preferredSize{560, 220};
constexpr int lineRole = Qt::UserRole;

} // namespace

ErrorList::ErrorList(QWidget *owner) : QWidget(owner) {
    setObjectName(QStringLiteral("ErrorList"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Assembly errors"));
    // The memo keeps the focus: the user reads the list and types on.
    setAttribute(Qt::WA_ShowWithoutActivating);

    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("errorSummary"));
    summary->setWordWrap(true);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("errorRows"));
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A long message wraps in the window as wide as the screen leaves it.
    list->setWordWrap(true);
    list->setResizeMode(QListView::Adjust);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setToolTip(QStringLiteral("Click or Enter: the error's line in the source memo"));
    const auto choose = [this](QListWidgetItem *item) {
        if (item) emit lineChosen(item->data(lineRole).toInt());
    };
    connect(list, &QListWidget::itemClicked, this, choose);
    connect(list, &QListWidget::itemActivated, this, choose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(summary);
    layout->addWidget(list);
}

void ErrorList::showErrors(const QStringList &rows, const QList<int> &lines, const QWidget &main) {
    list->clear();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        auto *item = new QListWidgetItem(rows[i], list);
        item->setData(lineRole, i < lines.size() ? lines[i] : 0);
    }
    summary->setText(QStringLiteral("%1 error(s); click one, or Enter on it, to go to its line.")
                         .arg(rows.size()));
    list->setCurrentRow(0);
    // Once: put away and shown again, it opens where the user left it.
    if (!placed) placeBeside(*this, main, preferredSize);
    placed = true;
    show();
    raise();
}
