// Marking speed on generated pages of 1 MiB and 10 MiB (markup, text, and one
// telephone number every 2 KiB or so), against two baselines measured in the same run:
// a plain pass that only finds the runs of digits, and the literal marking steps,
// whose work grows with the square of the page and so are measured on a small page.
// Sizes and speeds count page characters (one per byte of an ASCII page).
//
// The whole command ("relaystrip-cli mark FILE": reading the file, reading its tags,
// marking, writing the file back with the links) is measured on the 10 MiB page written
// as a UTF-8 file, against the bare marker on the same page; its peak memory is measured
// in a process of its own (this program started again), which runs the command once and
// reports its high-water mark of resident memory.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/cpu_time_reporter.h"
#include "cli/command.h"
#include "clicktocall/number_candidate_scan.h"
#include "clicktocall/page_marker.h"
#include "config/text_table.h"
#include "platform/codepage/codepage.h"
#include "tests/clicktocall/literal_page_marker.h"
#include "tests/support/split_mix.h"

extern char** environ;

namespace {

constexpr std::size_t kKibi = 1024;
constexpr std::size_t kMebi = 1024 * kKibi;

using Random = relaystrip::test::SplitMix64;

std::u16string Digits(Random& random, int count) {
    std::u16string digits;
    for (int i = 0; i < count; ++i) {
        digits += static_cast<char16_t>(u'0' + random.Below(10));
    }
    return digits;
}

// A page as a browser serialises a news or shop page: rows of markup and text with
// dates, times and prices among the words, and now and then a telephone number.
const std::u16string& Page(std::size_t characters) {
    static std::map<std::size_t, std::u16string> pages;
    std::u16string& page = pages[characters];
    if (!page.empty()) {
        return page;
    }
    static const std::u16string_view kWords[] = {
        u"Contacte", u"a", u"nossa", u"loja", u"de", u"Lisboa", u"aberta", u"das", u"10:30", u"\u00E0s", u"19:00",
        u"pre\u00E7o", u"12,50", u"\u20AC", u"em", u"2024", u"n.\u00BA", u"5", u"&nbsp;", u"entrega", u"gr\u00E1tis",
        u"encomendas", u"online", u"clientes", u"servi\u00E7o", u"apoio", u"hor\u00E1rio", u"morada", u"Rua", u"do",
    };
    Random random(42);
    page = u"<HTML><HEAD><TITLE>Loja</TITLE><LINK rel=stylesheet type=text/css href=\"s.css\">"
           u"<SCRIPT type=text/javascript>var cart = [1, 2, 3];</SCRIPT></HEAD>\r\n<BODY>";
    std::size_t nextNumber = 2 * kKibi;
    while (page.size() < characters) {
        page += u"<DIV class=\"row\"><P>";
        for (std::uint32_t words = 8 + random.Below(24); words > 0; --words) {
            page += kWords[random.Below(std::size(kWords))];
            page += u' ';
        }
        page += u"</P><SPAN class=\"price\">" + Digits(random, 2) + u",99</SPAN><A href=\"/p/" + Digits(random, 6) +
                u"\">ver</A></DIV>\r\n";
        if (page.size() >= nextNumber) {
            switch (random.Below(4)) {
                case 0: page += u"<TD>Tel: " + Digits(random, 2) + u" " + Digits(random, 3) + u" " + Digits(random, 4) + u"</TD>"; break;
                case 1: page += u"<P>+351 " + Digits(random, 3) + u" " + Digits(random, 3) + u" " + Digits(random, 3) + u"</P>"; break;
                case 2: page += u"<P>Fax: " + Digits(random, 9) + u"</P>"; break;
                default: page += u"<LI>Apoio: " + Digits(random, 9) + u";</LI>"; break;
            }
            nextNumber += 2 * kKibi;
        }
    }
    page += u"</BODY></HTML>";
    return page;
}

TextTable& Rules() {
    static TextTable table;
    static const bool filled = [] {
        table.Set(u"Toolbar.parsing.type", u"black");
        table.Set(u"Toolbar.parsing.whitelist", u"tlm,tlf,telefone,telephone,mobile,mob,cellular,phone,telefono");
        table.Set(u"Toolbar.parsing.blacklist", u"fax,fac-simile");
        return true;
    }();
    (void)filled;
    return table;
}

void MarkOnePass(benchmark::State& state) {
    const std::u16string& page = Page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::optional<std::u16string> marked = clicktocall::MarkPageText(page, Rules());
        benchmark::DoNotOptimize(marked);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void MarkLiteral(benchmark::State& state) {
    const std::u16string& page = Page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::optional<std::u16string> marked = relaystrip::test::LiteralMarkPageText(page, Rules());
        benchmark::DoNotOptimize(marked);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

// The least any number finder does: one look at every character, counting where runs
// of digits begin.
void PlainDigitPass(benchmark::State& state) {
    const std::u16string& page = Page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::size_t runs = 0;
        bool inRun = false;
        for (char16_t c : page) {
            const bool digit = clicktocall::IsAsciiDigit(c);
            runs += digit && !inRun;
            inRun = digit;
        }
        benchmark::DoNotOptimize(runs);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

// The page as a file, in a folder of this run that also holds the hives the command
// reads its language setting from.
const std::filesystem::path& WorkFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "page_marker_bench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void UseWorkFolderForSettings() {
    const std::filesystem::path& folder = WorkFolder();
    setenv("ORLIX_USER_HIVE", (folder / "user-registry.db").c_str(), 1);
    setenv("ORLIX_MACHINE_HIVE", (folder / "machine-registry.db").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
}

std::filesystem::path PageFile(std::size_t characters) {
    const std::filesystem::path path = WorkFolder() / ("page-" + std::to_string(characters) + ".html");
    if (!std::filesystem::exists(path)) {
        std::ofstream(path, std::ios::binary) << platform::codepage::Utf16ToUtf8(Page(characters));
    }
    return path;
}

int RunMarkCommand(const std::filesystem::path& page) {
    std::ofstream devNull("/dev/null", std::ios::binary);
    std::istringstream noInput;
    return relaystrip::cli::Run({"mark", page.string()}, noInput, devNull, std::cerr);
}

void MarkWholeCommand(benchmark::State& state) {
    const std::filesystem::path page = PageFile(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        if (RunMarkCommand(page) != 0) {
            state.SkipWithError("relaystrip-cli mark failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(page)));
}

// Kibibytes of a line of /proc/self/status ("VmHWM:", "VmRSS:").
long StatusKibibytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) {
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
        }
    }
    return -1;
}

constexpr const char* kPeakOption = "--mark-once-for-peak-memory";

// In the process started for it: the command once, then the resident memory before it
// and the high-water mark, in kibibytes, on one line.
int MarkOnceAndReportPeak(const char* page) {
    const long before = StatusKibibytes("VmRSS:");
    const int code = RunMarkCommand(page);
    std::printf("%ld %ld\n", before, StatusKibibytes("VmHWM:"));
    return code;
}

struct PeakMemory {
    long startKibibytes = -1;
    long peakKibibytes = -1;
};

PeakMemory MeasurePeakInOwnProcess(const std::filesystem::path& page) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string pagePath = page.string();
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(kPeakOption), const_cast<char*>(pagePath.c_str()),
                    nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    PeakMemory peak;
    if (spawned == 0) {
        std::string answer;
        char chunk[256];
        for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) {
            answer.append(chunk, static_cast<std::size_t>(got));
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            std::sscanf(answer.c_str(), "%ld %ld", &peak.startKibibytes, &peak.peakKibibytes);
        }
    }
    close(pipeEnds[0]);
    return peak;
}

BENCHMARK(MarkOnePass)->Arg(64 * kKibi)->Arg(kMebi)->Arg(10 * kMebi)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainDigitPass)->Arg(64 * kKibi)->Arg(kMebi)->Arg(10 * kMebi)->Unit(benchmark::kMillisecond);
BENCHMARK(MarkLiteral)->Arg(64 * kKibi)->Unit(benchmark::kMillisecond);
BENCHMARK(MarkWholeCommand)->Arg(10 * kMebi)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == kPeakOption) {
        return MarkOnceAndReportPeak(argv[2]);
    }
    UseWorkFolderForSettings();
    benchmark::Initialize(&argc, argv);
    relaystrip::bench::CpuTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-10s %14s %14s %14s %22s\n", "page", "one pass MB/s", "plain MB/s", "literal MB/s",
                "one pass / plain time");
    for (std::size_t size : {64 * kKibi, kMebi, 10 * kMebi}) {
        const std::string arg = std::to_string(size);
        const double fast = reporter.Seconds("MarkOnePass/" + arg);
        const double plain = reporter.Seconds("PlainDigitPass/" + arg);
        const double literal = reporter.Seconds("MarkLiteral/" + arg);
        auto rate = [&](double seconds) { return seconds > 0 ? static_cast<double>(size) / seconds / 1e6 : 0.0; };
        std::printf("%-10s %14.0f %14.0f %14s %21.1fx\n",
                    size >= kMebi ? (std::to_string(size / kMebi) + " MiB").c_str() : (std::to_string(size / kKibi) + " KiB").c_str(),
                    rate(fast), rate(plain), literal > 0 ? std::to_string(static_cast<long>(rate(literal))).c_str() : "-",
                    plain > 0 ? fast / plain : 0.0);
        if (literal > 0 && fast > 0) {
            std::printf("%-10s one pass is %.0fx faster than the literal steps on this page\n", "", literal / fast);
        }
    }
    const double whole = reporter.Seconds("MarkWholeCommand/" + std::to_string(10 * kMebi));
    const double bare = reporter.Seconds("MarkOnePass/" + std::to_string(10 * kMebi));
    if (whole > 0) {
        const std::filesystem::path page = PageFile(10 * kMebi);
        const auto bytes = static_cast<double>(std::filesystem::file_size(page));
        std::printf("\nrelaystrip-cli mark on the 10 MiB page (%.1f MB as UTF-8): %.0f MB/s end to end, %.2fx the bare "
                    "marker's time\n",
                    bytes / 1e6, bytes / whole / 1e6, bare > 0 ? whole / bare : 0.0);
        const PeakMemory peak = MeasurePeakInOwnProcess(page);
        if (peak.peakKibibytes > 0) {
            std::printf("peak resident memory of the command's process: %.1f MiB (%.2fx the file), %.1f MiB of it "
                        "there before the command ran\n",
                        peak.peakKibibytes / 1024.0, peak.peakKibibytes * 1024.0 / bytes, peak.startKibibytes / 1024.0);
        } else {
            std::printf("peak resident memory: the measuring process failed\n");
        }
    }
    std::filesystem::remove_all(WorkFolder());
    benchmark::Shutdown();
    return 0;
}
