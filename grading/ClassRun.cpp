/*
 * Grades one or more programs against a single test file and prints their results in program
 * order. gradeClass reads the test file and sets up where results go: one file, or a folder with
 * one JSON per program plus summary.csv. It then starts worker threads. The workers claim program
 * indices in order, run the tests, write each program's JSON and place the ProgramResult into a
 * shared map. Meanwhile the main thread waits for each index in turn, prints it and appends its
 * CSV row. One mutex and condition variable guard the shared counters, the map and the first
 * failure.
 */
#include "ClassRun.h"

#include "Grader.h"
#include "Report.h"
#include "TestFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <sched.h>

namespace grading {

namespace {

// Counts the CPUs this process may run on. If that cannot be read, it uses the machine's count,
// which may be reported as 0 and is raised to 1.
unsigned cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

void print(const std::string &line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// Writes the whole file; the error's text when it cannot.
std::string writeFile(const std::string &path, const std::string &name, const std::string &bytes) {
    // The first error is kept, so a failed fwrite is reported instead of a later fclose error. An
    // empty return means success.
    std::FILE *f = std::fopen(path.c_str(), "wb");
    int error = f ? 0 : errno;
    if (f) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) error = errno;
        if (std::fclose(f) != 0 && error == 0) error = errno;
    }
    if (error == 0) return {};
    return "cannot write the results to " + name + ": " + std::strerror(error);
}

// Absolute and normalised, so "./b/../p.s" in /w becomes "/w/p.s". This lets paths be compared by
// prefix.
std::string clean(const std::string &path) {
    return QDir::cleanPath(QFileInfo(QString::fromStdString(path)).absoluteFilePath())
        .toStdString();
}

} // namespace

// Strips the folder the programs share. "/w/c/x/p.s" and "/w/c/y/p.s" give "x/p.s.json" and
// "y/p.s.json".
std::vector<std::string> resultsNames(const std::vector<std::string> &programPaths) {
    std::vector<std::string> paths;
    for (const std::string &p : programPaths)
        paths.push_back(clean(p));
    if (paths.empty()) return {};
    // The folder every program lies in: their common start, cut after a '/'.
    size_t common = paths.front().size();
    // Each path shrinks `common` to the point where it first differs from the first path.
    for (const std::string &p : paths)
        common = size_t(
            std::mismatch(p.begin(), p.begin() + std::min(p.size(), common), paths.front().begin())
                .first -
            p.begin());
    // Cuts back to a '/' so that names keep whole folder names. "/w/c/ab.s" and "/w/c/ac.s" share
    // 6 chars, the '/' is at 4, and the names become "ab.s.json" and "ac.s.json". A single
    // "/w/c/p.s" gives "p.s.json".
    common = paths.front().rfind('/', common == 0 ? 0 : common - 1) + 1;
    std::vector<std::string> names;
    for (const std::string &p : paths)
        names.push_back(p.substr(common) + ".json");
    return names;
}

int gradeClass(const ClassSettings &s) {
    const ReadResult read = readTestFile(s.tests.path, s.tests.name);
    if (!read.ok()) {
        for (const FileError &e : read.errors)
            std::fprintf(stderr, "tarnwick-run: %s\n", e.text().c_str());
        return 2;
    }
    const TestFile &file = read.file;
    const size_t count = s.programs.size();
    const bool several = count > 1;

    // Several programs' results go into a folder: one file each, and the CSV.
    bool folder = false;
    std::vector<std::string> names;
    std::string failure; // the first results file that could not be written
    std::FILE *csv = nullptr;
    if (s.results) {
        const QString where = QString::fromStdString(s.results->path);
        // A folder is used for several programs, for a path ending in '/', or for an existing
        // directory.
        folder = several || where.endsWith(u'/') || QFileInfo(where).isDir();
        if (folder) {
            if (QFileInfo(where).exists() && !QFileInfo(where).isDir()) {
                std::fprintf(stderr,
                             "tarnwick-run: --results %s: with several programs it names a "
                             "folder, and this is a file\n",
                             s.results->name.c_str());
                return 2;
            }
            if (!QDir().mkpath(where)) {
                std::fprintf(stderr, "tarnwick-run: cannot make the folder %s\n",
                             s.results->name.c_str());
                return 2;
            }
            std::vector<std::string> paths;
            for (const ClassSettings::File &p : s.programs)
                paths.push_back(p.path);
            names = resultsNames(paths);
            const std::string csvPath = s.results->path + "/summary.csv";
            csv = std::fopen(csvPath.c_str(), "wb");
            if (!csv) {
                std::fprintf(stderr, "tarnwick-run: cannot write the results to %s: %s\n",
                             (s.results->name + "/summary.csv").c_str(), std::strerror(errno));
                return 2;
            }
            // The header is written once, before any row.
            const std::string header = csvHeader(file);
            std::fwrite(header.data(), 1, header.size(), csv);
        }
    }
    // In a folder, each result is placed at its relative name; otherwise the given path is used as
    // it stands.
    const auto resultsPath = [&](size_t i) {
        return folder ? s.results->path + '/' + names[i] : s.results->path;
    };
    const auto resultsName = [&](size_t i) {
        return folder ? s.results->name + '/' + names[i] : s.results->name;
    };

    // Workers take programs in order; the lines come out in order. A worker
    // stays at most `window` programs ahead of the lines, so the results
    // waiting to be printed stay few whatever the class's size.
    const unsigned jobs = unsigned(std::min<size_t>(s.jobs != 0 ? s.jobs : cores(), count));
    // With 4 jobs, the window is 16.
    const size_t window = size_t(jobs) * 4;
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0, printed = 0;
    std::map<size_t, ProgramResult> done;
    const auto work = [&] {
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> hold(lock);
                // With 3 lines printed and a window of 16, indices up to 18 may be claimed; a
                // worker ahead of that waits.
                changed.wait(hold, [&] { return next >= count || next < printed + window; });
                if (next >= count) return;
                i = next++;
            }
            const ClassSettings::File &p = s.programs[i];
            ProgramResult r;
            // Any std::exception from reading or running a program is caught here, so one
            // program's failure does not stop the others.
            try {
                r = runTests(file, readProgram(p.path, p.name, s.assembly, file), s.seed);
            } catch (const std::exception &e) {
                // The host ran out of something (memory, threads): this
                // program scores 0 saying so, the others go on.
                r = scoredZero(file, p.name, e.what());
            }
            std::string error;
            if (s.results) {
                // Names such as "x/p.s.json" need their subfolder made first.
                if (folder) QDir().mkpath(QFileInfo(QString::fromStdString(resultsPath(i))).path());
                // Written outside the lock, so workers write in parallel.
                error = writeFile(resultsPath(i), resultsName(i), resultsJson(r));
            }
            std::lock_guard<std::mutex> hold(lock);
            // Only the first failed write is kept for the final message.
            if (failure.empty()) failure = error;
            done.emplace(i, std::move(r));
            // Wakes the main thread waiting for its index, and any workers waiting on the window.
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < jobs; ++j)
        workers.emplace_back(work);

    bool allPass = true, fileError = false;
    for (size_t i = 0; i < count; ++i) {
        ProgramResult r;
        {
            std::unique_lock<std::mutex> hold(lock);
            // Waits for this exact index; results that finished earlier for later indices wait in
            // `done`.
            changed.wait(hold, [&] { return done.count(i) != 0; });
            r = std::move(done.at(i));
            done.erase(i);
            // Each printed line opens one more slot in the window for the workers.
            ++printed;
            changed.notify_all();
        }
        allPass = allPass && r.allPass();
        fileError = fileError || r.fileError;
        // A single program shows every test. Several programs get one line each, with their tests
        // only when verbose.
        if (!several) {
            if (!r.error.empty())
                print("error: " + r.error);
            else
                for (const TestResult &t : r.tests)
                    print(testLine(t));
            print("score: " + scoreText(r));
        } else {
            print(r.program + ": " + scoreText(r) + (r.error.empty() ? "" : " error: " + r.error));
            if (s.verbose && r.error.empty())
                for (const TestResult &t : r.tests)
                    print("  " + testLine(t));
        }
        // Flushed so that each line appears as soon as it is printed, even when stdout is a pipe.
        std::fflush(stdout);
        if (csv) {
            const std::string row = csvRow(r);
            std::fwrite(row.data(), 1, row.size(), csv);
        }
    }
    // Every index was taken and printed, so every worker has returned or is about to.
    for (std::thread &w : workers)
        w.join();
    if (csv) {
        // ferror catches any earlier row write that failed.
        const bool failed = std::ferror(csv) != 0;
        if ((std::fclose(csv) != 0 || failed) && failure.empty())
            failure = "cannot write the results to " + s.results->name +
                      "/summary.csv: " + std::strerror(errno != 0 ? errno : EIO);
    }
    // A failed results write exits with 2 even when every program passed.
    if (!failure.empty()) {
        std::fprintf(stderr, "tarnwick-run: %s\n", failure.c_str());
        return 2;
    }
    // A file error makes the exit 2 only for a single program; with several programs it shows in
    // that program's score.
    if (fileError && !several) return 2;
    return allPass ? 0 : 1;
}

} // namespace grading
