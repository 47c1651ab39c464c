/*
 * Reads the command line, then either replays one seed in a forked child or shares a range of
 * seeds among forked workers, and turns the verdicts into an exit status. Workers draw seed
 * indices from a counter in shared memory and report over a pipe apiece, in lines starting with S
 * as a seed starts and R as it ends. The parent polls those pipes, so a worker that dies between
 * the two lines names the seed that killed it. Results come back in the order the roads end, and
 * are sorted and filled up to one per seed before they are counted and printed.
 */
#include "tools/LinkSimulationProgram.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <new>
#include <sstream>
#include <system_error>
#include <thread>

#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/program_options.hpp>

namespace kiv::tools::sim {

namespace {

namespace po = boost::program_options;

constexpr const char* kProgram = "kiv_link_simulation";
// Caps --seeds, and with it the memory of a run, since a result is kept for each seed until the
// counts are printed.
constexpr std::uint64_t kMostSeeds = 100'000'000;
constexpr unsigned kMostJobs = 256;

// Reads a whole unsigned decimal number, or nothing. It serves the command line and the seeds the
// workers send back.
std::optional<std::uint64_t> number(const std::string& text)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    // from_chars takes no leading space or sign and stops at the first character that is not a
    // digit, so "12x" gives 12 with `at` short of the end and is refused here. A number past 64
    // bits sets `ec`.
    if (text.empty() || ec != std::errc() || at != end)
        return std::nullopt;
    return value;
}

// hardware_concurrency may answer 0 when the number of cores is not known, hence the floor of one.
unsigned defaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

std::string description()
{
    // The first piece is made a std::string because two plain literals cannot be added. The
    // literals standing side by side are joined into one before that.
    return std::string(
               "kiv_link_simulation: runs seeded sequences of two or three roads of the same emulated loggers,\n"
               "plugged in again after each road, with faults on the link, the loggers and the upload, each\n"
               "road beside its clean twin (the same loggers, recordings and roads without the faults), in\n"
               "virtual time. Every road goes from the connection through the battery test and the download\n"
               "to an upload to a cloud stand-in in the process, and sets up only a logger whose files the\n"
               "cloud took (read back with the digest their writer took, answered with a success of some\n"
               "bytes). It judges every logger on every road, first against what the emulated logger recorded\n"
               "and holds: every file read back with the program's own reader (every sample, every sector's\n"
               "record, the header against the logger's set-up and its recording, its dates against the\n"
               "logger's clock and the PC's); the set-up, the set-up and download logs' rows, the clock and\n"
               "the battery verdict the program reports against what the logger holds and its battery's\n"
               "health, and every reading the verdict rests on against what the logger's replies and its\n"
               "line carried; every copy the cloud took; a logger reported through or set up again has its\n"
               "recording in a file of its own and in the cloud. A set-up is the commit the logger took, by\n"
               "its own record of the commits it heard, whatever its set-up number and history show. Anything\n"
               "untrue is LOST. Then against the twin: SAME (the twin's files, but for the dates, and the\n"
               "twin's logger state), SAFE (not reported through; the logger left as it was or its recording\n"
               "whole in a file of its own; no file other than the twin's), RESIDUAL (a set-up said to be\n"
               "unconfirmed of a logger that took no commit and shows nothing a commit changes; counted\n"
               "apart, see below), REFUSED (a logger on which no fault of the road fell, with a\n"
               "variant of its own alone or faults only on other loggers, not brought through, but for one\n"
               "left as it was and said to be so since its recording carries the downloaded mark and no\n"
               "note on the road's computer names it, where that is true: SAFE; counted as LOST is) or LOST\n"
               "(anything else). A clean twin that is untrue makes its seed LOST, one that\n"
               "does not bring a logger through REFUSED. Seeds run in worker processes apart from this one,\n"
               "each worker taking one seed after another: a road that crashes, throws or hangs is that\n"
               "seed's LOST, and its worker is replaced. One line per LOST or REFUSED seed, with the command\n"
               "that replays it, then the counts by fault kind. Exit status 1 on any LOST or REFUSED seed, 2\n"
               "for a bad command line, else 0. A seed ends the same way on any machine, in any build, at\n"
               "any load, with any number of jobs.\n\n"
               "Roads: a Micro, MK4 or MK4Plus alone, or 2-8 of them in a motiDOCK; 8 or 10 bit, 10-100 Hz,\n"
               "firmware with and without the temperature bytes; moving, day-like and still recordings of a\n"
               "minute to three days, bad-stop, stopped early, extended payload, spare bytes FF or 00;\n"
               "batteries in good order, low, or not connected. A logger set up on a road has recorded anew\n"
               "(or nothing yet) by the next, and may still be recording as it is plugged in. Now and then a\n"
               "logger takes one way its protocol leaves open, now and then two or more at once: the set-up\n"
               "counted as its block is written or never, an older recording past its stop sector, a memory\n"
               "of 131072 to 1048576 sectors, or one that ends at its first recording's stop sector (of 20\n"
               "sectors and up; the recording stopped there for a full memory, or ended just there; past its\n"
               "end it sends nothing, or its address wraps), where a later recording stops once the memory\n"
               "is full; replies slow but whole within each command's time limit, a battery wandering by up\n"
               "to 6, recording as it is plugged in (its record answers the handshake), a set-up that adds\n"
               "nothing to its set-up history, or adds its entry as its block or its start block is written,\n"
               "a start shown as soon as it is written, or a set-up after which it goes on telling its\n"
               "recording's offsets. Half the MK4Plus loggers that take their samples at 20 Hz whatever\n"
               "their rate byte says count their LED flashes by those samples.\n") +
        faultHelp() +
        "\nWhat it found before their mend, with --seeds 2000 --from 1 and the faults as they were drawn\n"
        "then (the seeds draw other faults now):\n"
        "  the same garble twice with other replies between (X W X, X W Y X, X Y X) believed on a\n"
        "  confirmed command: seed 784 (an MK4's stop sector read 157 for 42: a file of sectors that\n"
        "  were never written, reported through, the logger set up again), seed 1948 (an MK4Plus's\n"
        "  stop sector 22 for 99: a short file), seed 750 (a Micro's sample rate 205 for 20);\n"
        "  a stream one byte late from its head kept on a 10-bit still recording with spare bytes 00:\n"
        "  seed 1354 (MK4 firmware 600, 11.4 h), seed 1970 (MK4 firmware 600, 2 h, on the second read),\n"
        "  seed 1349 (Micro, 2.1 h, on the second read): samples other than the twin's, reported through\n"
        "  or set up again.\n"
        "Later, with --seeds 20000 --from 40001: seed 40019 (an MK4's second read a byte late across\n"
        "  its first counters, which then read as zero and hold together, kept with samples other than\n"
        "  the twin's where the first read held together).\n"
        "Judged against the truth with every fault drawn, --seeds 20000 --from 1, before their mend:\n"
        "  every MK4Plus file of 8 bit with the extended payload decoded wrong, the twin's too (seed 19);\n"
        "  a logger swapped in stage 0 filed under its neighbour's serial (seed 287); a set-up whose\n"
        "  commit byte never arrived reported done (seed 139); the set-up's one read of the parameter\n"
        "  block believed garbled (seed 56); a good battery called NOT connected once tested again\n"
        "  (seed 92); a stop sector told a few short, the last sectors lost (seed 213); a garbled\n"
        "  set-time byte, the clock set wrong (seed 3003); late tails of the EEPROM reply, a header byte\n"
        "  other than the logger's (seed 3860); a battery that is not connected called connected on too\n"
        "  few readings (seeds 1122, 4845); a byte like the last of a reply that ends late, the replies\n"
        "  behind it shifted alike into the next command, a Micro's setup history read a byte out of\n"
        "  place (seed 2226).\n\n";
}

}  // namespace

// Gives the options of a run still to be done, or the exit status when there is nothing left to
// run: 0 once the help is printed, 2 for a bad command line. Checks go from the parser's own
// errors to single values to options that do not go together.
std::variant<LinkSimulationOptions, int> parseLinkSimulationOptions(int argc, const char* const* argv,
                                                                    std::ostream& out, std::ostream& err)
{
    LinkSimulationOptions options;
    options.jobs = defaultJobs();
    // Numbers are taken as text so that number() decides what counts as one and a refusal can
    // quote what was typed. Whether an option was given is asked of `values`, since an option left
    // out keeps its default in `options`.
    std::string seeds, from, jobs, seed;
    po::options_description described("kiv_link_simulation options");
    described.add_options()("help,h", "show this help")(
        "seeds", po::value(&seeds), "how many seeds to run (default 1000)")(
        "from", po::value(&from), "the first seed (default 1)")(
        "jobs", po::value(&jobs), "worker processes (default: one per core)")(
        "seed", po::value(&seed), "replay this seed alone, saying what each logger's road did")(
        "verbose", po::bool_switch(&options.verbose), "with --seed: print both roads and the faulty road's log")(
        "keep", po::value(&options.keep), "with --seed: keep both roads' files, CSV logs and log in this folder (in its twin/ and faulty/, made anew)")(
        "list", po::bool_switch(&options.list), "a line for every seed: its class and the fault kinds drawn (* in play)");
    po::variables_map values;
    try {
        const po::parsed_options parsed = po::command_line_parser(argc, argv).options(described).run();
        // With no positional options described, store() would pass over a stray word in silence,
        // and "kiv_link_simulation 500" would run the default number of seeds. Options given by
        // name have a position_key of -1.
        for (const po::option& option : parsed.options) {
            if (option.position_key >= 0) {
                err << kProgram << ": unexpected word \"" << option.value.front() << "\" (the options start with --)\n"
                    << described;
                return 2;
            }
        }
        po::store(parsed, values);
        // The bound variables are filled here and not by store(), so the checks below must come
        // after it.
        po::notify(values);
    } catch (const po::error& e) {
        err << kProgram << ": " << e.what() << "\n" << described;
        return 2;
    }
    // The help wins over values out of range, which are checked further down: "--seeds 0 --help"
    // prints the help. An unknown option or a stray word has been refused before this.
    if (values.count("help")) {
        out << description() << described;
        return 0;
    }
    // Its int becomes the status held by the returned variant, so a check can print its message
    // and leave in one statement.
    const auto bad = [&err](const std::string& what) {
        err << kProgram << ": " << what << "\n";
        return 2;
    };
    if (values.count("seeds")) {
        const auto n = number(seeds);
        if (!n || *n == 0 || *n > kMostSeeds)
            return bad("--seeds takes a number of seeds from 1 to " + std::to_string(kMostSeeds) + ", not \"" + seeds +
                       "\"");
        options.seeds = *n;
    }
    if (values.count("from")) {
        const auto n = number(from);
        if (!n)
            return bad("--from takes a seed, a whole number from 0 on, not \"" + from + "\"");
        options.from = *n;
    }
    // The last seed, from + seeds - 1, must fit in 64 bits. Comparing with a subtraction keeps the
    // test itself from wrapping, and `seeds` is at least 1 here. From 18446744073709551615, one
    // seed passes (0 > 0 is false) and two are refused (1 > 0).
    if (options.seeds - 1 > std::numeric_limits<std::uint64_t>::max() - options.from)
        return bad("--from " + from + " with --seeds " + std::to_string(options.seeds) + " runs past the last seed");
    if (values.count("jobs")) {
        const auto n = number(jobs);
        if (!n || *n == 0 || *n > kMostJobs)
            return bad("--jobs takes a number of processes from 1 to " + std::to_string(kMostJobs) + ", not \"" + jobs +
                       "\"");
        options.jobs = static_cast<unsigned>(*n);
    }
    if (values.count("seed")) {
        options.seed = number(seed);
        if (!options.seed)
            return bad("--seed takes a seed, a whole number from 0 on, not \"" + seed + "\"");
        for (const char* other : {"seeds", "from", "jobs"})
            if (values.count(other))
                return bad(std::string("--seed replays one seed: --") + other + " does not go with it");
        // A bool_switch has a default, so values.count() would find "list" and "verbose" even when
        // they were not given; the flags themselves are asked instead.
        if (options.list)
            return bad("--seed replays one seed: --list does not go with it");
    } else if (options.verbose || values.count("keep")) {
        return bad("--verbose and --keep go with --seed, which replays one seed");
    }
    // An empty `keep` is how replay() and replayHere() tell that no folder was asked for, so an
    // empty name given on purpose must not get through.
    if (values.count("keep") && options.keep.empty())
        return bad("--keep needs a folder name");
    return options;
}

// --- worker processes ----------------------------------------------------------------------

namespace {

// A folder of its own under the system's temporary one, removed with what it holds when the owner
// goes out of scope. It cannot be copied, as two owners would remove the same folder. Forked
// children hold a copy too, and must end without running its destructor.
struct ScratchFolder {
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kiv-link-simulation-XXXXXX").string();
        // mkdtemp writes the name it chose over the six X's in place, which is why the pattern is
        // a string that can be changed.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "cannot make a scratch folder");
        path = pattern;
    }
    ~ScratchFolder()
    {
        // The error code form keeps remove_all from throwing out of a destructor when something
        // cannot be removed.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::filesystem::path path;
};

// Writes the whole text, or returns false on an error. A write may take less than it was given, so
// it goes on from where the last one stopped, and starts again when a signal interrupted it before
// anything was written.
bool writeAll(int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The seeds still to take, shared by the workers: each takes the next one when it is free.
struct SharedCounter {
    // The counter must exist before the first fork. An ordinary variable would be copied into each
    // child, and the workers would then all count from 0 and run the same seeds; a MAP_SHARED
    // mapping stays one piece of memory for parent and children.
    SharedCounter()
    {
        void* memory = mmap(nullptr, sizeof(std::atomic<std::uint64_t>), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::system_error(errno, std::generic_category(), "cannot share the seed counter");
        next = new (memory) std::atomic<std::uint64_t>(0);
    }
    ~SharedCounter() { munmap(next, sizeof(std::atomic<std::uint64_t>)); }
    SharedCounter(const SharedCounter&) = delete;
    SharedCounter& operator=(const SharedCounter&) = delete;
    std::atomic<std::uint64_t>* next;
};

// The parent's side of one child. It frees nothing by itself: simulateInWorkers closes `fd`, the
// reading end of the pipe, and waits for `pid`.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    // What was read but not yet ended by a newline, since a read can stop in the middle of a line.
    std::string pending;
    std::optional<std::uint64_t> running;  // the seed it has started and not yet reported
};

// Runs in the child: takes seeds until none is left, saying which one it starts and how each
// ended. A road that throws is its seed's LOST; the worker goes on with the next.
[[noreturn]] void workerMain(int fd, std::atomic<std::uint64_t>& next, std::uint64_t from, std::uint64_t count,
                             const std::filesystem::path& folder, const SeedRunner& runner, unsigned hungAfterSeconds)
{
    int status = 0;
    // fetch_add gives an index to one worker alone. With from 1, count 3 and two workers, the
    // indices 0, 1 and 2 become seeds 1, 2 and 3, and the 3 and 4 drawn next end the workers. The
    // counter thus ends at or past `count`, which tells the parent that no replacement is needed.
    for (std::uint64_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
        const std::uint64_t seed = from + i;
        // Sent before the road is run, so that the parent knows which seed was under way if the
        // process dies in it.
        if (!writeAll(fd, "S " + std::to_string(seed) + "\n"))
            break;
        SeedResult result;
        // Unless the signal is handled, SIGALRM ends the process, and howItEnded reads that as a
        // hung road. The time is set anew for each seed, and 0 seconds sets no limit.
        alarm(hungAfterSeconds);
        try {
            result = runner(seed, folder);
        } catch (const std::exception& e) {
            result = SeedResult{};
            result.seed = seed;
            result.verdict = Verdict::Lost;
            result.lost = std::string("the road threw: ") + e.what();
        }
        // Disarmed before the result is written, so that waiting on a full pipe does not count as
        // a hung road.
        alarm(0);
        // The parent cuts its input at newlines, so toLine must give a text with none in it.
        if (!writeAll(fd, "R " + toLine(result) + "\n")) {
            status = 3;
            break;
        }
    }
    ::close(fd);
    // _Exit runs no destructors and flushes no streams. Unwinding into the parent's code would let
    // the child's copy of the ScratchFolder remove the folder the other workers are still using.
    std::_Exit(status);
}

// Forks one worker with a pipe from it to the parent. The caller takes over the reading end and
// the duty to wait for the process.
Worker spawn(unsigned index, std::atomic<std::uint64_t>& next, std::uint64_t from, std::uint64_t count,
             const std::filesystem::path& scratch, const SeedRunner& runner, unsigned hungAfterSeconds)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot make a pipe to a worker");
    // Text still in these buffers would be copied into the child, and could come out twice if the
    // child wrote to the same streams.
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "cannot start a worker");
    if (pid == 0) {
        ::close(fds[0]);
        // workerMain does not return, so the child stops here. The index gives the worker a folder
        // apart from the others, which run at the same time.
        workerMain(fds[1], next, from, count, scratch / ("worker" + std::to_string(index)), runner, hungAfterSeconds);
    }
    ::close(fds[1]);
    // The parent has closed its own writing end by now, before it forks another worker. The child
    // is left as the one holder of it, so its end shows up as a read of 0 bytes.
    Worker worker;
    worker.pid = pid;
    worker.fd = fds[0];
    return worker;
}

// Puts a status from waitpid into words.
std::string howItEnded(int status, unsigned hungAfterSeconds)
{
    // SIGALRM is asked for before the other signals, as it is the time limit set with alarm()
    // running out and not a crash.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return "no end after " + std::to_string(hungAfterSeconds) + " s of real time: the road hung";
    if (WIFSIGNALED(status))
        return std::string("signal ") + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// Takes the whole lines out of `pending` and leaves an unfinished one for the next read. From "S
// 7\n", a result line for 7 and "S 8" without its newline, it sets `running` to 7, stores the
// result, clears `running`, and keeps "S 8".
void takeLines(Worker& worker, std::vector<SeedResult>& results)
{
    for (std::size_t end = worker.pending.find('\n'); end != std::string::npos; end = worker.pending.find('\n')) {
        const std::string line = worker.pending.substr(0, end);
        worker.pending.erase(0, end + 1);
        if (line.rfind("S ", 0) == 0) {
            worker.running = number(line.substr(2));
        } else if (line.rfind("R ", 0) == 0) {
            // A result line that cannot be read is dropped, and the seed still stops counting as
            // running. simulateSeeds then finds no result for it and makes it LOST.
            if (auto result = fromLine(line.substr(2)))
                results.push_back(std::move(*result));
            worker.running.reset();
        }
    }
}

// A LOST result for a seed whose road gave none. Its fault kinds stay unset, so printResults
// counts it in the total but under no kind.
SeedResult lostSeed(std::uint64_t seed, std::string why)
{
    SeedResult lost;
    lost.seed = seed;
    lost.verdict = Verdict::Lost;
    lost.lost = std::move(why);
    return lost;
}

// Runs the seeds and returns the results in the order they came in, possibly with some missing;
// simulateSeeds puts that right. It returns once the last worker has been waited for, and the
// scratch folder goes after that.
std::vector<SeedResult> simulateInWorkers(std::uint64_t from, std::uint64_t count, unsigned jobs,
                                          const SeedRunner& runner, unsigned hungAfterSeconds)
{
    ScratchFolder scratch;
    SharedCounter counter;
    std::vector<SeedResult> results;
    std::vector<Worker> workers;
    unsigned started = 0;
    // No more workers than seeds are started: 8 jobs for 3 seeds make 3 workers, and a count of 0
    // makes none.
    for (; started < jobs && started < count; ++started)
        workers.push_back(spawn(started, *counter.next, from, count, scratch.path, runner, hungAfterSeconds));
    while (!workers.empty()) {
        std::vector<pollfd> fds;
        // Built anew each round, so that fds[i] belongs to workers[i] after workers have gone or
        // been added.
        for (const Worker& w : workers)
            fds.push_back({w.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "cannot wait for the workers");
        }
        // Going from the last to the first keeps the two lists in step while `workers` changes.
        // Erasing moves just the entries behind i, which have been dealt with, and a replacement
        // goes on the end, where this round does not reach. With three workers and the second one
        // gone, index 0 still means the same worker in both.
        for (std::size_t i = fds.size(); i-- > 0;) {
            // Besides data, poll reports a closed pipe (POLLHUP) or an error without being asked,
            // so anything set leads to a read.
            if (fds[i].revents == 0)
                continue;
            Worker& worker = workers[i];
            char buffer[4096];
            const ssize_t n = ::read(worker.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0) {
                worker.pending.append(buffer, static_cast<std::size_t>(n));
                takeLines(worker, results);
                continue;
            }
            ::close(worker.fd);
            int status = 0;
            // The pipe is at its end, so the child has ended or is about to. Waiting for it gives
            // the status for the message below and leaves no zombie.
            waitpid(worker.pid, &status, 0);
            // Still set when an S line had no R line after it.
            if (worker.running) {
                // The road took its process with it: a fault of the program, found by the seed.
                results.push_back(lostSeed(*worker.running, "the road took its worker process with it: " +
                                                                howItEnded(status, hungAfterSeconds)));
            }
            workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
            // A worker that left because the seeds ran out has pushed the counter to `count` or
            // beyond, so it is not replaced. One that died earlier is, with a fresh index and so a
            // fresh folder, clear of what the dead one left behind.
            if (counter.next->load() < count)
                workers.push_back(
                    spawn(started++, *counter.next, from, count, scratch.path, runner, hungAfterSeconds));
        }
    }
    return results;
}

// Tells a replayed seed road by road: the loggers as drawn, the faults and whether they came into
// play, the verdict on each logger, and then the problems of the road as a whole. `verbose` adds
// what both roads printed and the faulty one's log.
void printReplay(const SeedRun& run, bool verbose, std::ostream& out)
{
    out << "seed " << run.seed << ": " << run.road.loggers.size() << " logger(s)"
        << (run.road.dock() ? " in a motiDOCK" : " alone") << ", " << run.roads.size() << " roads\n";
    for (const LoggerDraw& logger : run.road.loggers)
        out << "  " << serialOf(logger) << ": " << describe(logger) << "\n";
    for (std::size_t k = 0; k < run.roads.size(); ++k) {
        const RoadRun& road = run.roads[k];
        out << "road " << k + 1 << (road.faults.drawn.empty() ? ", no fault" : "") << "\n";
        // The first road's loggers are described above; for later roads it is told what each
        // logger held before that road, since the road before may have changed it.
        if (k > 0) {
            for (const LoggerOutcome& logger : road.faulty.loggers)
                if (!logger.spare)
                    out << "  " << logger.serial << " holds "
                        << (logger.before.holdsRecording ? describe(logger.draw) : std::string("no recording")) << "\n";
        }
        // A fault of the whole road is sorted out before `logger` is used as an index into the
        // seed's loggers.
        for (const DrawnFault& fault : road.faults.drawn)
            out << "  fault, " << nameOf(fault.kind) << ", "
                << (ofTheWholeRoad(fault) ? "" : serialOf(run.road.loggers[fault.logger]) + ": ") << fault.text
                << (cameIntoPlay(fault, road.faults, road.faulty) ? "" : " (did not come into play)") << "\n";
        if (verbose) {
            out << "--- the clean twin's road\n" << road.twin.printed << "--- the faulty road\n" << road.faulty.printed;
            out << "--- the faulty road's log\n";
            for (const std::string& line : road.faulty.log)
                out << line << "\n";
            out << "---\n";
        }
        // Verdicts and outcomes are matched by position, so both lists must name the loggers in
        // the same order.
        for (std::size_t i = 0; i < road.verdict.loggers.size(); ++i) {
            const LoggerVerdict& v = road.verdict.loggers[i];
            out << "  " << road.faulty.loggers[i].serial << ": " << nameOf(v.verdict)
                << (v.why.empty() ? "" : ": " + printable(v.why)) << "\n";
        }
        for (const std::string& problem : road.verdict.road)
            out << "  " << printable(problem) << "\n";
        for (const std::string& problem : road.verdict.refused)
            out << "  " << printable(problem) << "\n";
    }
    out << "seed " << run.seed << ": " << nameOf(run.verdict.verdict) << "\n";
}

// Writes road1.log, road2.log and so on into the twin and faulty folders, numbered as printReplay
// numbers the roads. The stream does not make folders, so both must be there already.
void keepLogs(const SeedRun& run, const std::filesystem::path& folder)
{
    for (std::size_t k = 0; k < run.roads.size(); ++k) {
        const RoadRun& road = run.roads[k];
        for (const auto& [name, outcome] : {std::pair{"twin", &road.twin}, std::pair{"faulty", &road.faulty}}) {
            std::ofstream file(folder / name / ("road" + std::to_string(k + 1) + ".log"));
            file << outcome->printed << "--- log\n";
            for (const std::string& line : outcome->log)
                file << line << "\n";
        }
    }
}

}  // namespace

// Runs `body` in a forked child and copies what it wrote to `out`, returning its status. A child
// killed by a signal, the time limit among them, becomes a LOST line and status 1. What `body`
// changes in memory stays in the child; its text and its status are what comes back.
int runApart(const std::string& what, const std::function<int(std::ostream&)>& body, std::ostream& out,
             unsigned hungAfterSeconds)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot make a pipe to the replay");
    out.flush();
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "cannot start the replay");
    if (pid == 0) {
        ::close(fds[0]);
        // Covers the child's whole life, the sending of its text included.
        alarm(hungAfterSeconds);
        // Stands when `body` throws before it can give a status, so a thrown road counts as a
        // failure.
        int status = 1;
        // The text is gathered here and sent at the end, because `out` may be a stream in memory,
        // whose copy in the child the parent would not see. A child killed on the way therefore
        // leaves none of its text, just the line the parent adds.
        std::ostringstream text;
        try {
            status = body(text);
        } catch (const std::exception& e) {
            text << what << ": LOST: the road threw: " << e.what() << "\n";
        }
        writeAll(fds[1], text.str());
        ::close(fds[1]);
        std::_Exit(status);
    }
    ::close(fds[1]);
    char buffer[4096];
    // Read to the end before waiting for the child. A text longer than the pipe holds would
    // otherwise keep the child writing while the parent waits for it to end.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.write(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    out << what << ": LOST: the road took its process with it: " << howItEnded(status, hungAfterSeconds) << "\n";
    return 1;
}

namespace {

int replayHere(const LinkSimulationOptions& options, const std::filesystem::path& folder, std::ostream& out)
{
    // The log is kept when it will be printed or written to a folder, as both read it from the
    // outcomes.
    const SeedRun run = runSeed(*options.seed, folder, options.verbose || !options.keep.empty());
    printReplay(run, options.verbose, out);
    if (!options.keep.empty()) {
        // Must follow runSeed, which empties the twin and faulty folders before it fills them.
        keepLogs(run, folder);
        out << "both roads' files and logs are in " << options.keep << "/twin and " << options.keep << "/faulty\n";
    }
    // Rests on the order of Verdict: REFUSED and LOST come last, so SAME, SAFE and RESIDUAL give
    // 0.
    return run.verdict.verdict >= Verdict::Refused ? 1 : 0;
}

// The replay runs apart, so that a road that crashes or hangs is told as that seed's LOST.
int replay(const LinkSimulationOptions& options, std::ostream& out, std::ostream& err)
{
    // Made in the parent and not in the child, so that it is removed even when the road crashes.
    // It must outlive runApart, which works in it.
    std::optional<ScratchFolder> scratch;
    std::filesystem::path folder = options.keep;
    if (folder.empty()) {
        scratch.emplace();
        folder = scratch->path;
    } else {
        std::error_code ec;
        // The return value is no help here, being false as well when the folder was there before;
        // the error code and the check for a folder decide.
        std::filesystem::create_directories(folder, ec);
        if (ec || !std::filesystem::is_directory(folder)) {
            err << kProgram << ": cannot make the folder " << options.keep << (ec ? ": " + ec.message() : "") << "\n";
            return 2;
        }
    }
    return runApart("seed " + std::to_string(*options.seed),
                    [&](std::ostream& childOut) { return replayHere(options, folder, childOut); }, out);
}

}  // namespace

// Gives one result per seed from `from` on, in order of seed, so that what is printed does not
// depend on which worker finished first.
std::vector<SeedResult> simulateSeeds(std::uint64_t from, std::uint64_t count, unsigned jobs, const SeedRunner& runner,
                                      unsigned hungAfterSeconds)
{
    // With 0 jobs no worker would start and the seeds would all come out LOST, so at least one is
    // asked for.
    std::vector<SeedResult> results = simulateInWorkers(from, count, std::max(jobs, 1u), runner, hungAfterSeconds);
    std::sort(results.begin(), results.end(), [](const SeedResult& a, const SeedResult& b) { return a.seed < b.seed; });
    // One result for every seed: a seed no worker reported (one that could not be started) is
    // LOST too, and the count of roads judged is the count asked for.
    std::vector<SeedResult> judged;
    judged.reserve(count);
    auto next = results.begin();
    // Counting by the distance from `from` holds up at the last seed of all. With `from` the
    // largest 64-bit number and a count of 1, the step wraps the seed to 0, the distance becomes
    // 1, and the loop ends; a test against from + count would have wrapped too soon.
    for (std::uint64_t seed = from; seed - from < count; ++seed) {
        // Passes over results that match no seed still to come, such as a second one for a seed
        // already taken.
        while (next != results.end() && next->seed < seed)
            ++next;
        if (next != results.end() && next->seed == seed)
            judged.push_back(std::move(*next++));
        else
            judged.push_back(lostSeed(seed, "no worker judged its road"));
    }
    return judged;
}

// Prints, when asked, a line for each seed, then the replay command for each REFUSED or LOST one,
// then the counts in all and by fault kind.
void printResults(const std::vector<SeedResult>& results, const std::string& program, std::ostream& out, bool list)
{
    if (list) {
        for (const SeedResult& result : results) {
            out << "seed " << result.seed << " " << nameOf(result.verdict) << ":";
            for (std::size_t kind = 0; kind < kFaultKinds; ++kind)
                if (result.drawn[kind])
                    out << " " << nameOf(static_cast<FaultKind>(kind)) << (result.inPlay[kind] ? "*" : "");
            out << "\n";
        }
    }
    struct Counts {
        // One is added per result, which stands for a seed with its whole sequence of roads.
        std::uint64_t roads = 0, inPlay = 0;
        // Indexed by the value of Verdict, so its size and the labels in `verdicts` below must
        // follow that enum's order.
        std::array<std::uint64_t, 5> verdicts{};
    };
    Counts all;
    std::array<Counts, kFaultKinds> byKind{};
    for (const SeedResult& result : results) {
        const auto verdict = static_cast<std::size_t>(result.verdict);
        ++all.roads;
        ++all.verdicts[verdict];
        // A seed counts under each kind drawn for it. One with two kinds adds 1 to the total and 1
        // to both, so the kinds together can come to more than the total.
        for (std::size_t kind = 0; kind < kFaultKinds; ++kind) {
            if (!result.drawn[kind])
                continue;
            ++byKind[kind].roads;
            byKind[kind].inPlay += result.inPlay[kind] ? 1 : 0;
            ++byKind[kind].verdicts[verdict];
        }
        if (result.verdict >= Verdict::Refused)
            out << nameOf(result.verdict) << " seed " << result.seed << ": " << result.lost << "; replay: " << program << " --seed "
                << result.seed << " --verbose\n";
    }
    const auto verdicts = [](const Counts& c) {
        std::ostringstream text;
        text << "SAME " << c.verdicts[0] << ", SAFE " << c.verdicts[1] << ", RESIDUAL " << c.verdicts[2] << ", REFUSED "
             << c.verdicts[3] << ", LOST " << c.verdicts[4];
        return text.str();
    };
    out << all.roads << " roads: " << verdicts(all) << "; by fault kind (roads drawn with it, in play):";
    const char* separator = " ";
    for (std::size_t kind = 0; kind < kFaultKinds; ++kind) {
        const Counts& c = byKind[kind];
        out << separator << nameOf(static_cast<FaultKind>(kind)) << " " << c.roads << " (" << c.inPlay
            << " in play) " << verdicts(c);
        separator = "; ";
    }
    out << "\n";
}

// Returns the exit status: 0 when no seed was REFUSED or LOST, 1 when one was, 2 for a bad command
// line or a folder that cannot be made, and 3 when the run itself failed, for instance because a
// pipe or a process could not be had.
int runLinkSimulation(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    const auto parsed = parseLinkSimulationOptions(argc, argv, out, err);
    // An int means that parsing has already printed what there was to say.
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const LinkSimulationOptions& options = std::get<LinkSimulationOptions>(parsed);
    try {
        if (options.seed)
            return replay(options, out, err);
        const std::vector<SeedResult> results = simulateSeeds(options.from, options.seeds, options.jobs);
        // The program's name as it was called goes into the replay commands, so that they can be
        // pasted back from the same folder.
        printResults(results, argc > 0 ? argv[0] : kProgram, out, options.list);
        return std::any_of(results.begin(), results.end(),
                           [](const SeedResult& r) { return r.verdict >= Verdict::Refused; })
            ? 1
            : 0;
    } catch (const std::exception& e) {
        err << kProgram << ": " << e.what() << "\n";
        return 3;
    }
}

}  // namespace kiv::tools::sim
