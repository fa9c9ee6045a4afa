// tarnwick-run --gdb: the packet layer, then the stub end to end with
// gdb-multiarch in batch mode and with raw packets, malformed ones included.
#include "Packet.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The acknowledgement and the framed reply. Built by appending: GCC 12 at
// -O3 wrongly warns of overlapping copies in "+" + std::string.
std::string acked(std::string_view reply) {
    std::string text = "+";
    text += gdb::framed(reply);
    return text;
}

const QString program = QStringLiteral(TARNWICK_TEST_DATA "/gdb/count.s");

// ---- The packet layer

TEST(GdbPackets, FramingChecksumsAndEscapes) {
    using gdb::Received;
    struct Case {
        const char *bytes;
        std::vector<Received> expected;
    } cases[] = {
        {"$g#67", {{Received::Packet, "g"}}},
        {"$g#68", {{Received::BadChecksum, {}}}},
        {"$g#zz", {{Received::BadChecksum, {}}}},
        {"+-\x03$?#3f",
         {{Received::Ack, {}},
          {Received::Nack, {}},
          {Received::Interrupt, {}},
          {Received::Packet, "?"}}},
        {"junk$m0,4#fd", {{Received::Packet, "m0,4"}}},
        {"$m0$g#67", {{Received::Packet, "g"}}}, // a packet cut short, then a whole one
        {"$#00", {{Received::Packet, ""}}},
        {"$g#6", {}}, // not yet complete
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        gdb::PacketReader reader;
        std::vector<Received> got;
        reader.feed(c.bytes, got);
        EXPECT_EQ(got, c.expected);
    }
    // Too long: dropped, said once.
    gdb::PacketReader reader;
    std::vector<Received> got;
    reader.feed("$" + std::string(gdb::maxPacket + 10, 'a') + "#00$g#67", got);
    EXPECT_EQ(got, (std::vector<Received>{{Received::TooLong, {}}, {Received::Packet, "g"}}));

    EXPECT_EQ(gdb::framed("OK"), "$OK#9a");
    EXPECT_EQ(gdb::framed("a#b"), "$a}\x03"
                                  "b#43"); // '#' escaped
    std::string bytes;
    EXPECT_TRUE(gdb::unescape("a}\x03"
                              "b",
                              bytes));
    EXPECT_EQ(bytes, "a#b");
    EXPECT_FALSE(gdb::unescape("ab}", bytes));
}

// ---- The stub, through the runner

struct Stub {
    QProcess runner;
    uint16_t port = 0;

    explicit Stub(const QString &file = program) {
        runner.setProgram(QStringLiteral(TARNWICK_RUN));
        runner.setArguments({QStringLiteral("--gdb"), QStringLiteral("0"), file});
        runner.setReadChannel(QProcess::StandardError);
        runner.start();
        runner.waitForStarted();
        // The first line on standard error says where it listens.
        static const QRegularExpression line(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QString err;
        for (int i = 0; i < 100 && port == 0; ++i) {
            runner.waitForReadyRead(100);
            err += QString::fromUtf8(runner.readAllStandardError());
            const QRegularExpressionMatch m = line.match(err);
            if (m.hasMatch()) port = uint16_t(m.captured(1).toUInt());
        }
    }
    ~Stub() {
        if (runner.state() != QProcess::NotRunning) {
            runner.kill();
            runner.waitForFinished(5000);
        }
    }
    // The runner's report once the session is over.
    QString finished() {
        runner.waitForFinished(10000);
        return QString::fromUtf8(runner.readAllStandardOutput());
    }
};

QString gdbMultiarch() {
    return QStandardPaths::findExecutable(QStringLiteral("gdb-multiarch"));
}

// gdb in batch mode: connect, run the commands, end the session.
QString runGdb(uint16_t port, const QStringList &commands) {
    QStringList args{QStringLiteral("-nx"), QStringLiteral("-batch"),
                     QStringLiteral("-ex"), QStringLiteral("set confirm off"),
                     QStringLiteral("-ex"), QStringLiteral("target remote 127.0.0.1:%1").arg(port)};
    for (const QString &c : commands)
        args << QStringLiteral("-ex") << c;
    args << QStringLiteral("-ex") << QStringLiteral("detach");
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(gdbMultiarch(), args);
    if (!gdb.waitForFinished(60000)) {
        gdb.kill();
        return QStringLiteral("gdb did not finish");
    }
    return QString::fromUtf8(gdb.readAll());
}

// The values gdb printed for `p/x $NAME`, in order, from lines "$N = 0x...".
QStringList printedValues(const QString &out) {
    static const QRegularExpression value(QStringLiteral("^\\$\\d+ = (\\S+)$"),
                                          QRegularExpression::MultilineOption);
    QStringList values;
    for (auto it = value.globalMatch(out); it.hasNext();)
        values << it.next().captured(1);
    return values;
}

// The runner's own registers after `steps` instructions, as 0x... text.
QMap<QString, QString> runnerRegisters(int steps) {
    QProcess run;
    run.start(QStringLiteral(TARNWICK_RUN), {QStringLiteral("--steps"), QString::number(steps),
                                             QStringLiteral("--regs"), program});
    run.waitForFinished(10000);
    QMap<QString, QString> regs;
    for (const QString &line : QString::fromUtf8(run.readAllStandardOutput()).split(u'\n')) {
        const QStringList parts = line.split(u' ');
        if (parts.size() == 2 && parts[1].size() == 8)
            regs[parts[0]] =
                QStringLiteral("0x") + QString::number(parts[1].toUInt(nullptr, 16), 16);
    }
    return regs;
}

#define REQUIRE_GDB()                                                                              \
    if (gdbMultiarch().isEmpty()) GTEST_SKIP() << "gdb-multiarch is not installed"

TEST(GdbStub, BreakStepAndRegistersAgreeWithTheRunner) {
    REQUIRE_GDB();
    Stub stub;
    ASSERT_NE(stub.port, 0);
    const QString out =
        runGdb(stub.port, {
                              QStringLiteral("break *0x14"),
                              QStringLiteral("continue"), // 5 instructions
                              QStringLiteral("p/x $t0"),
                              QStringLiteral("p/x $t1"),
                              QStringLiteral("p/x $s0"),
                              QStringLiteral("p/x $pc"),
                              QStringLiteral("stepi"),
                              QStringLiteral("p/x $pc"),  // the branch back
                              QStringLiteral("continue"), // round two, 9 instructions
                              QStringLiteral("p/x $t0"),
                          });
    const QMap<QString, QString> after5 = runnerRegisters(5), after9 = runnerRegisters(9);
    EXPECT_EQ(printedValues(out),
              (QStringList{after5[QStringLiteral("t0")], after5[QStringLiteral("t1")],
                           after5[QStringLiteral("s0")], after5[QStringLiteral("pc")],
                           QStringLiteral("0x8"), after9[QStringLiteral("t0")]}))
        << out.toStdString();
    EXPECT_EQ(stub.finished(), QStringLiteral("gdb: gdb detached\n"));
}

TEST(GdbStub, WatchReverseStepAndReverseContinue) {
    REQUIRE_GDB();
    Stub stub;
    ASSERT_NE(stub.port, 0);
    const QString out =
        runGdb(stub.port,
               {
                   QStringLiteral("watch *(int *)0x1000"),
                   QStringLiteral("continue"), // 0 -> 1
                   QStringLiteral("continue"), // 1 -> 2
                   QStringLiteral("p/x $pc"), QStringLiteral("p/x $t0"), QStringLiteral("delete"),
                   QStringLiteral("reverse-stepi"), QStringLiteral("p/x $pc"),
                   QStringLiteral("break *0x10"),
                   QStringLiteral("reverse-continue"), // back to round one's 0x10
                   QStringLiteral("p/x $pc"), QStringLiteral("p/x $t0"), QStringLiteral("delete"),
                   QStringLiteral("reverse-continue"), // to the start of the history
                   QStringLiteral("p/x $pc"),
                   QStringLiteral("continue"), // to the exit
               });
    EXPECT_TRUE(out.contains(QStringLiteral("Old value = 1")) &&
                out.contains(QStringLiteral("New value = 2")))
        << out.toStdString();
    EXPECT_EQ(printedValues(out),
              (QStringList{QStringLiteral("0x10"), QStringLiteral("0x2"), QStringLiteral("0xc"),
                           QStringLiteral("0x10"), QStringLiteral("0x1"), QStringLiteral("0x0")}))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("No more reverse-execution history")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("exited with code 07"))) << out.toStdString();
}

TEST(GdbStub, RegistersAndMemoryWrittenAndReadBack) {
    REQUIRE_GDB();
    Stub stub;
    ASSERT_NE(stub.port, 0);
    const QString out =
        runGdb(stub.port, {
                              QStringLiteral("set $a0 = 0x12345678"), QStringLiteral("p/x $a0"),
                              QStringLiteral("set *(int *)0x1004 = 0xcafe"),
                              QStringLiteral("p/x *(int *)0x1004"),
                              QStringLiteral("p/x *(int *)0x0"),        // text is readable
                              QStringLiteral("set *(int *)0x0 = 1"),    // but never writable
                              QStringLiteral("p/x *(int *)0x7fffff00"), // outside memory
                          });
    EXPECT_EQ(printedValues(out), (QStringList{QStringLiteral("0x12345678"),
                                               QStringLiteral("0xcafe"), QStringLiteral("0x1437")}))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Cannot access memory at address 0x0")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Cannot access memory at address 0x7fffff00")))
        << out.toStdString();
}

// ---- Raw packets

int connectTo(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A packet as the wire has it: no escapes added, the checksum of its bytes.
std::string wire(const std::string &payload) {
    unsigned sum = 0;
    for (char c : payload)
        sum += uint8_t(c);
    char check[3];
    std::snprintf(check, sizeof check, "%02x", sum & 0xFF);
    return "$" + payload + "#" + check;
}

// What the stub answers within a second: until a whole reply or a lone '-'.
std::string talk(int fd, const std::string &bytes) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[20000];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
        const size_t hash = got.find('#');
        if (got == "-" || (hash != std::string::npos && got.size() >= hash + 3)) break;
    }
    return got;
}

TEST(GdbStub, MalformedPacketsGetTheProtocolsErrors) {
    Stub stub;
    ASSERT_NE(stub.port, 0);
    const int fd = connectTo(stub.port);
    ASSERT_GE(fd, 0);
    // Once the first is served, a second client is refused.
    EXPECT_EQ(talk(fd, wire("?")), acked("S05"));
    EXPECT_EQ(connectTo(stub.port), -1);
    const struct {
        std::string packet;
        std::string reply; // after the '+'
    } cases[] = {
        {"m1000", "E01"},            // no length
        {"m80000000,4", "E02"},      // outside memory
        {"mzz,4", "E01"},            // not hex
        {"m1000,2", "0000"},         // data
        {"M0,4:00000000", "E03"},    // text is not writable
        {"M1ffe,4:00000000", "E02"}, // runs past the end of memory
        {"M1000,4:0000", "E01"},     // fewer bytes than the length
        {"X1000,2:}", "E01"},        // an escape cut short
        {"X1000,1:}\x03", "OK"},     // '#' written
        {"m1000,1", "23"},
        {"p21", "E01"},       // no register 33
        {"P5=1234", "E01"},   // a value of the wrong size
        {"G00", "E01"},       // too few registers
        {"Z2,1000,0", "E01"}, // a watchpoint of no bytes
        {"Z3,1000,4", ""},    // read watchpoints are not served
        {"Z9", "E01"},
        {"qXfer:features:read:other.xml:0,10", "E00"},
        {"qXfer:features:read:target.xml:zz", "E01"},
        {"frobnicate", ""},   // unknown
        {"c80000000", "S0b"}, // resumed outside the text: SIGSEGV
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.packet);
        EXPECT_EQ(talk(fd, wire(c.packet)), acked(c.reply));
    }
    EXPECT_EQ(talk(fd, "$g#00"), "-"); // a bad checksum: send it again
    EXPECT_EQ(talk(fd, "$" + std::string(gdb::maxPacket + 1, 'm') + "#00"), acked("E01"));
    // The connection dropped: the runner says so and ends cleanly.
    ::close(fd);
    EXPECT_EQ(stub.finished(),
              QStringLiteral("gdb: the program stopped: Segmentation fault (pc 80000000 is "
                             "outside memory of size 00002000)\ngdb: gdb closed the connection\n"));
    EXPECT_EQ(stub.runner.exitCode(), 0);
}

} // namespace

namespace {

// gdb's interrupt stops a run that would never end; the run goes on after.
TEST(GdbStub, InterruptStopsARun) {
    Stub stub(QStringLiteral(TARNWICK_TEST_DATA "/gdb/spin.s"));
    ASSERT_NE(stub.port, 0);
    const int fd = connectTo(stub.port);
    ASSERT_GE(fd, 0);
    for (int round = 0; round < 2; ++round) {
        const std::string resume = wire("c");
        ::send(fd, resume.data(), resume.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(talk(fd, "\x03"), acked("S02"));
    }
    // It ran: t0 counted.
    const std::string registers = talk(fd, wire("p5"));
    EXPECT_NE(registers, acked("00000000"));
    EXPECT_EQ(talk(fd, wire("D")), acked("OK"));
    ::close(fd);
    EXPECT_EQ(stub.finished(), QStringLiteral("gdb: gdb detached\n"));
}

} // namespace
