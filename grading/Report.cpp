/*
 * Turns results into text: testLine gives the runner's line for each test, scoreText gives "X/Y",
 * resultsJson gives Gradescope's results file for one program, and csvHeader and csvRow give the
 * class summary. testOutput decides what a student sees of each test: a hidden failure shows only
 * "fail", while program output and error output are cut to their first 4096 bytes.
 */
#include "Report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace grading {

namespace {

// What a student sees of a test's program output: its start.
constexpr size_t shownOutput = 4096;

QString text(std::string_view s) {
    // The explicit length keeps bytes after a NUL.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string excerpt(const std::string &output) {
    if (output.size() <= shownOutput) return output;
    // A 5000-byte output gives its first 4096 bytes, then "[... 904 more bytes]".
    return output.substr(0, shownOutput) + "\n[... " + std::to_string(output.size() - shownOutput) +
           " more bytes]\n";
}

std::string testOutput(const TestResult &t) {
    if (t.verdict == Verdict::Pass) return "pass";
    if (t.hidden) {
        // The stop line holds no expected value; a difference would.
        return t.verdict == Verdict::Fail ? "fail" : "error: " + t.difference;
    }
    // A visible test shows its full difference, then a detail line and the program's streams when
    // there are any.
    std::string s = (t.verdict == Verdict::Fail ? "fail: " : "error: ") + t.difference;
    if (!t.detail.empty()) s += "\ndetail: " + t.detail;
    if (!t.output.empty()) s += "\n\nProgram output:\n" + excerpt(t.output);
    if (!t.errors.empty()) s += "\n\nProgram standard error:\n" + excerpt(t.errors);
    return s;
}

std::string csvField(const std::string &s) {
    // Quoted only when needed, with each quote doubled: a"b becomes "a""b".
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

} // namespace

std::string testLine(const TestResult &t) {
    switch (t.verdict) {
    case Verdict::Pass: return "pass " + t.name;
    case Verdict::Fail: return "fail " + t.name + ": " + t.difference;
    case Verdict::Error: break;
    }
    return "error " + t.name + ": " + t.difference;
}

std::string scoreText(const ProgramResult &r) {
    return pointsText(r.score) + '/' + pointsText(r.maxScore);
}

std::string resultsJson(const ProgramResult &r) {
    QJsonArray tests;
    for (const TestResult &t : r.tests) {
        QJsonObject o;
        o[QStringLiteral("name")] = text(t.name);
        o[QStringLiteral("score")] = t.score;
        o[QStringLiteral("max_score")] = t.points;
        o[QStringLiteral("status")] =
            t.verdict == Verdict::Pass ? QStringLiteral("passed") : QStringLiteral("failed");
        o[QStringLiteral("output")] = text(testOutput(t));
        o[QStringLiteral("visibility")] =
            t.hidden ? QStringLiteral("after_published") : QStringLiteral("visible");
        tests.append(o);
    }
    QJsonObject root;
    root[QStringLiteral("score")] = r.score;
    root[QStringLiteral("output")] =
        text(r.error.empty() ? "score: " + scoreText(r) : "error: " + r.error);
    root[QStringLiteral("tests")] = tests;
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

std::string csvHeader(const TestFile &file) {
    std::string s = "program,score,max_score";
    for (const Test &t : file.tests)
        s += ',' + csvField(t.name);
    return s + ",error\n";
}

std::string csvRow(const ProgramResult &r) {
    std::string s = csvField(r.program) + ',' + pointsText(r.score) + ',' + pointsText(r.maxScore);
    for (const TestResult &t : r.tests)
        s += ',' + pointsText(t.score);
    // The test columns line up with the header only because runTests and scoredZero both keep the
    // file's test order.
    return s + ',' + csvField(r.error) + "\n";
}

} // namespace grading
