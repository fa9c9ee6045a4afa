// The video port: the simulated program moves the ball and the log says so.
#include "frmMainU.h"

#include "platform.h"

#include <QPlainTextEdit>
#include <QTime>

#include <bit>
#include <cstddef>
#include <cstring>

static_assert(sizeof(TfrmMain::TVideoPort) == 6, "the port is six bytes in simulated memory");
static_assert(std::endian::native == std::endian::little,
              "the port record is read in place, and simulated memory is little-endian");

void TfrmMain::UpdateVideo(TVideoPort *port) {
    // The record lies in a byte buffer at any alignment: copy, don't cast.
    TVideoPort values;
    std::memcpy(&values, port, sizeof values);
    Ball->move(values.left, values.top);
    const uint16_t cleared = 0;
    std::memcpy(reinterpret_cast<char *>(port) + offsetof(TVideoPort, update), &cleared,
                sizeof cleared);

    memoOutput->appendPlainText(platform::timeStamp(QTime::currentTime()) +
                                QStringLiteral(" - Graph. update - Ball left: ") +
                                QString::number(Ball->x()) + QStringLiteral(", Ball top: ") +
                                QString::number(Ball->y()));
    // As a line added to a memo does, the caret follows it and the newest line shows.
    memoOutput->moveCursor(QTextCursor::End);
    platform::processMessages(); // the move is painted now, mid-block
}
