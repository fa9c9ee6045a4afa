// The video port: the simulated program moves the ball and the log says so.
#include "frmMainU.h"

#include "platform.h"

#include <QPlainTextEdit>
#include <QTime>

void TfrmMain::UpdateVideo(TVideoPort *port) {
    const videoport::Position at = videoport::take(port);
    Ball->move(at.left, at.top);

    memoOutput->appendPlainText(platform::timeStamp(QTime::currentTime()) +
                                QStringLiteral(" - Graph. update - Ball left: ") +
                                QString::number(Ball->x()) + QStringLiteral(", Ball top: ") +
                                QString::number(Ball->y()));
    // As a line added to a memo does, the caret follows it and the newest line shows.
    memoOutput->moveCursor(QTextCursor::End);
    platform::processMessages(); // the move is painted now, mid-block
}
