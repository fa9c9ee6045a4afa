/*
 * Tests the free functions in platform and the window program's start-up checks. The functions are
 * integer parsing and its error text, the full stop added to error boxes, the guard that turns
 * escaping exceptions into boxes, time stamps and separators, and the check for a missing display.
 * The start-up tests run the built program as a child process with an empty environment and check
 * its exit status and standard error. Parsing runs as a parameterized suite over IntCase rows; the
 * other tests walk case tables under SCOPED_TRACE so a failure names its case.
 */
#include "Exception.h"
#include "window_harness.h" // its printers must be seen wherever a QString is compared

#include <QProcess>
#include <QProcessEnvironment>
#include <QTime>

#include <optional>
#include <stdexcept>

namespace {

// One parsing case: the text, and the expected value, or none when strToInt must throw.
struct IntCase {
    const char *text;
    std::optional<int32_t> value; // none: the conversion error
};

// Lets gtest name each parameterized case by its quoted text in failure output.
void PrintTo(const IntCase &c, std::ostream *os) {
    *os << '\'' << c.text << '\'';
}

class StrToInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToInt, ConvertsOrNamesTheText) {
    const IntCase c = GetParam();
    const QString text = QString::fromLatin1(c.text);
    if (c.value) {
        EXPECT_EQ(platform::strToInt(text), *c.value);
        return;
    }
    // A case with no value must throw Exception; reaching FAIL means the text was accepted. The
    // message quotes the text exactly as given, spaces included.
    try {
        platform::strToInt(text);
        FAIL() << "no error for '" << c.text << "'";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "'" + std::string(c.text) + "' is not a valid integer value");
    }
}

// Accepted: leading spaces, one sign, and decimal or hex after $, x, X, 0x or 0X. Hex takes 32
// bits and wraps to a signed value ($FFFFFFFF is -1), and leading zeros do not count toward the
// limit. Rejected: decimal outside int32, hex above 32 bits, blank text, a bare sign or prefix,
// trailing spaces, a tab, fractions, exponents, two signs and non-hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToInt,
    ::testing::Values(
        IntCase{"750", 750}, IntCase{"  20", 20}, IntCase{"+7", 7}, IntCase{"-7", -7},
        IntCase{"0", 0}, IntCase{"2147483647", 2147483647}, IntCase{"-2147483648", INT32_MIN},
        IntCase{"$1F", 31}, IntCase{"x1f", 31}, IntCase{"X10", 16}, IntCase{"0x10", 16},
        IntCase{"0X1a", 26}, IntCase{"-$10", -16}, IntCase{"$FFFFFFFF", -1},
        IntCase{"$000000010", 16}, IntCase{"2147483648", std::nullopt},
        IntCase{"-2147483649", std::nullopt}, IntCase{"$100000000", std::nullopt},
        IntCase{"", std::nullopt}, IntCase{"   ", std::nullopt}, IntCase{"-", std::nullopt},
        IntCase{"$", std::nullopt}, IntCase{"0x", std::nullopt}, IntCase{"12 ", std::nullopt},
        IntCase{"1.5", std::nullopt}, IntCase{"abc", std::nullopt}, IntCase{"\t5", std::nullopt},
        IntCase{"+-5", std::nullopt}, IntCase{"1e3", std::nullopt}, IntCase{"$G", std::nullopt}));

// A full stop is added only when the last character's code lies above '.'. ' ', ')' and '-' lie
// below it, '.' itself is kept as is, and an empty message stays empty.
TEST(ErrorBoxText, AppendsAFullStopAfterCharactersAboveIt) {
    const std::pair<const char *, const char *> cases[] = {
        {"Program not loaded", "Program not loaded."},
        {"Segmentation fault.", "Segmentation fault."},
        {"size 00000010)", "size 00000010)"},
        {"ends in a space ", "ends in a space "},
        {"a/", "a/."}, // '/' comes right after '.'
        {"a-", "a-"},
        {"", ""},
    };
    for (const auto &[message, shown] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(platform::errorBoxText(QString::fromLatin1(message)), QString::fromLatin1(shown));
    }
}

TEST(Guarded, ShowsWhatEscapesInTheErrorBox) {
    std::vector<std::pair<platform::Box, QString>> shown;
    // The recorder takes the place of real boxes, and clearing it with an empty function before
    // the check stops further writes to the captured vector.
    platform::setBoxRecorder(
        [&](platform::Box box, const QString &text) { shown.emplace_back(box, text); });
    platform::guarded([] { throw Exception("Value overflow"); });
    platform::guarded([] { throw std::runtime_error("bad"); });
    // A thrown value that is neither Exception nor std::exception gives an error box with empty
    // text. A call that throws nothing shows no box, so four calls give three boxes, and
    // showMessage adds a plain box with its text unchanged.
    platform::guarded([] { throw 42; });
    platform::guarded([] {});
    platform::showMessage(QStringLiteral("as is"));
    platform::setBoxRecorder({});
    const std::vector<std::pair<platform::Box, QString>> expected{
        {platform::Box::Error, QStringLiteral("Value overflow.")},
        {platform::Box::Error, QStringLiteral("bad.")},
        {platform::Box::Error, QString()},
        {platform::Box::Plain, QStringLiteral("as is")}};
    EXPECT_EQ(shown, expected);
}

TEST(TimeStamp, HoursMinutesSecondsAndMilliseconds) {
    const QTime time(14, 3, 27, 512);
    // The separator stands only between hours, minutes and seconds; milliseconds follow a comma,
    // padded to three digits (7 becomes 007).
    EXPECT_EQ(platform::timeStamp(time, QStringLiteral(":")), QStringLiteral("14:03:27,512"));
    EXPECT_EQ(platform::timeStamp(time, QStringLiteral(".")), QStringLiteral("14.03.27,512"));
    EXPECT_EQ(platform::timeStamp(time, QString()), QStringLiteral("140327,512"));
    EXPECT_EQ(platform::timeStamp(QTime(0, 0, 0, 7), QStringLiteral(":")),
              QStringLiteral("00:00:00,007"));
}

// What stands between hours and minutes in the locale's long time format.
TEST(TimeSeparator, IsTakenFromTheLocalesTimeFormat) {
    const std::pair<const char *, QString> cases[] = {
        {"en_US", QStringLiteral(":")},       // h:mm:ss AP t
        {"fi_FI", QStringLiteral(".")},       // H.mm.ss t
        {"da_DK", QStringLiteral(".")},       // HH.mm.ss t
        {"ko_KR", QStringLiteral("\uC2DC ")}, // AP h시 m분 s초 t
    };
    // A separator can be longer than one character, as the last case shows.
    for (const auto &[name, separator] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(platform::timeSeparator(QLocale(QLatin1String(name))), separator);
    }
}

// Qt's platform plugins for X and Wayland need a display; the others
// (offscreen, minimal, vnc, eglfs, linuxfb) need none.
TEST(MissingDisplay, OnlyWhenThePlatformNeedsOneAndNoneIsSet) {
    // An empty value counts as unset. In a ';' list, one platform that needs no display is enough,
    // and options after ':' do not change which platform is meant.
    const struct {
        std::vector<std::pair<const char *, const char *>> environment;
        bool missing;
    } cases[] = {
        {{}, true},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, true},
        {{{"QT_QPA_PLATFORM", "xcb"}}, true},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"}}, true},
        {{{"QT_QPA_PLATFORM", "wayland-egl"}}, true},
        {{{"QT_QPA_PLATFORM", "xcb:nomitshm"}}, true},
        {{{"DISPLAY", ":0"}}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, false},
        {{{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, false},
        {{{"QT_QPA_PLATFORM", "xcb;offscreen"}}, false},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":99"}}, false},
    };
    for (const auto &c : cases) {
        QProcessEnvironment environment;
        std::string trace;
        for (const auto &[name, value] : c.environment) {
            environment.insert(QLatin1String(name), QLatin1String(value));
            trace += std::string(name) + "=" + value + " ";
        }
        SCOPED_TRACE(trace);
        // Only whether the returned message is empty is checked, not its text.
        EXPECT_EQ(platform::missingDisplay(environment).isEmpty(), !c.missing);
    }
}

// Started with no environment at all: one line that says what is missing and
// how to run it, and status 1.
TEST(MissingDisplay, TheWindowSaysSoAndEnds) {
    // The empty name leaves QT_QPA_PLATFORM unset, while "xcb" asks for X; both must end the same
    // way.
    for (const char *platformName : {"", "xcb"}) {
        SCOPED_TRACE(platformName);
        QProcess window;
        QProcessEnvironment environment;
        if (*platformName)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(platformName));
        window.setProcessEnvironment(environment);
        window.start(QStringLiteral(TARNWICK_WINDOW), {});
        // The thirty-second bound makes a program that hangs fail the test instead of blocking it.
        ASSERT_TRUE(window.waitForFinished(30000));
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window.exitCode(), 1);
        EXPECT_EQ(window.readAllStandardOutput(), QByteArray());
        EXPECT_EQ(QString::fromUtf8(window.readAllStandardError()),
                  QStringLiteral("tarnwick: no display to open the window on (neither DISPLAY nor "
                                 "WAYLAND_DISPLAY is set); start it from a desktop session, or "
                                 "under a virtual X server: xvfb-run -a tarnwick\n"));
    }
}

// The window's own options, read before any display is needed: "--" ends
// them, so a file whose name starts with "-" opens as any other.
TEST(CommandLine, OptionsEndAtTwoDashes) {
    const QString missingDisplay =
        QStringLiteral("tarnwick: no display to open the window on (neither DISPLAY nor "
                       "WAYLAND_DISPLAY is set); start it from a desktop session, or "
                       "under a virtual X server: xvfb-run -a tarnwick\n");
    const QString tryHelp = QStringLiteral("Try 'tarnwick --help'.\n");
    // Options are checked before the display. Arguments that pass reach the display check and end
    // with status 1; bad ones end with status 2 and the hint to try --help.
    const struct {
        QStringList arguments;
        int status;
        QString err;
    } cases[] = {
        {{QStringLiteral("--"), QStringLiteral("-x.s")}, 1, missingDisplay},
        {{QStringLiteral("--"), QStringLiteral("--help")}, 1, missingDisplay},
        {{QStringLiteral("--"), QStringLiteral("-x.s"), QStringLiteral("-y.s")},
         2,
         QStringLiteral("tarnwick: at most one file may be given\n") + tryHelp},
        {{QStringLiteral("--bogus")},
         2,
         QStringLiteral("tarnwick: unknown option '--bogus'\n") + tryHelp},
        {{QStringLiteral("-x.s"), QStringLiteral("--")},
         2,
         QStringLiteral("tarnwick: unknown option '-x.s'\n") + tryHelp},
    };
    // After "--", "-x.s" and "--help" are file names, so only the count of files is checked. With
    // no "--" before it, "-x.s" is read as an unknown option.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QProcess window;
        window.setProcessEnvironment(QProcessEnvironment());
        window.start(QStringLiteral(TARNWICK_WINDOW), c.arguments);
        ASSERT_TRUE(window.waitForFinished(30000));
        EXPECT_EQ(window.exitCode(), c.status);
        EXPECT_EQ(QString::fromUtf8(window.readAllStandardError()), c.err);
    }
}

} // namespace
