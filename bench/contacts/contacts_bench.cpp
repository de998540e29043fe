// Reading a large address book: a generated ListContactsPhones answer of 10,000
// contacts (about 4 MB) turned into the display-ordered view, against pugixml parsing
// and walking the same document in the same run (the baseline the ratio is taken on).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <pugixml.hpp>
#include <string>

#include "bench/support/cpu_time_reporter.h"
#include "contacts/contacts_answer_reader.h"
#include "service/protocol.h"
#include "service/xml_reader.h"
#include "tests/support/split_mix.h"

namespace {

// The contact count drives both the generated answer and the size line printed in main, so
// changing it changes both together.
constexpr int kContacts = 10000;
// Only printed beside the measured ratio; nothing compares against it, and main returns 0 either
// way.
constexpr double kTargetRatio = 1.5;

using Random = relaystrip::test::SplitMix64;

// A prefix and count random digits.
std::string Digits(Random& random, std::string digits, int count) {
    // Each pass appends one digit from 0 to 9, so the result is the prefix plus exactly count
    // digits: Digits(random, "9", 8) gives nine characters starting with 9.
    for (int i = 0; i < count; ++i) {
        digits += static_cast<char>('0' + random.Below(10));
    }
    return digits;
}

// An answer as the service writes it: one element per line, Base64 texts, three phone
// entries per contact, names drawn from a Portuguese-looking set (accents included).
const std::string& Answer() {
    // Built once on first call and kept for the process, so every benchmark and the interleaved
    // rounds read the same text, and the build time falls outside all timings. The fixed seed
    // makes the document identical from run to run.
    static const std::string answer = [] {
        static const char* kGiven[] = {"Ana",
                                       "Jo\xC3\xA3o",
                                       "Maria",
                                       "Rui",
                                       "In\xC3\xAAs",
                                       "Pedro",
                                       "Sofia",
                                       "Tiago",
                                       "Beatriz",
                                       "Gon\xC3\xA7"
                                       "alo",
                                       "Marta",
                                       "Andr\xC3\xA9"};
        static const char* kFamily[] = {"Silva",
                                        "Santos",
                                        "Ferreira",
                                        "Pereira",
                                        "Oliveira",
                                        "Costa",
                                        "Rodrigues",
                                        "Martins",
                                        "Sousa",
                                        "Fernandes",
                                        "Gon\xC3\xA7"
                                        "alves"};
        static const char* kTypes[] = {"home:fixed", "work:fixed", "work:fax", "home:mobile"};
        Random random(7);
        // Lines end in CRLF, as the service writes them, so both readers have to cope with the
        // extra whitespace text between elements.
        std::string out = "<response failed=\"false\">\r\n<contacts>\r\n";
        for (int i = 0; i < kContacts; ++i) {
            std::string given = kGiven[random.Below(std::size(kGiven))];
            std::string family = kFamily[random.Below(std::size(kFamily))];
            std::string nick = given;
            nick += ' ';
            // The nick is the given name, a space, the first one to three letters of the family
            // name and a number from 0 to 99, for example "Ana Si42".
            nick += family.substr(0, 1 + random.Below(3));
            nick += std::to_string(random.Below(100));
            // Contact ids run from 1000 upwards, sync is 0 to 8 and presence status 0 to 2; the
            // nick, im, given and family texts are Base64 encoded.
            out += "<contact>\r\n<id>" + std::to_string(1000 + i) + "</id>\r\n<sync>" +
                   std::to_string(random.Below(9)) + "</sync>\r\n<nick>" + Base64Encode(nick) + "</nick>\r\n<im>" +
                   Base64Encode(Digits(random, "9", 8) + "@sms.corvane.example") + "</im>\r\n<presence status=\"" +
                   std::to_string(random.Below(3)) + "\"/>\r\n<n>\r\n<given>" + Base64Encode(given) +
                   "</given>\r\n<family>" + Base64Encode(family) + "</family>\r\n</n>\r\n";
            for (int t = 0; t < 3; ++t) {
                // Phone ids are 50000 + i*3 + t, so they never repeat: contact 2 gets 50006, 50007
                // and 50008.
                out += "<tel>\r\n<id>" + std::to_string(50000 + i * 3 + t) + "</id>\r\n<type>" +
                       kTypes[random.Below(4)] + "</type>\r\n<number>" + Base64Encode(Digits(random, "2", 8)) +
                       "</number>\r\n</tel>\r\n";
            }
            out += "</contact>\r\n";
        }
        out += "</contacts>\r\n</response>";
        return out;
    }();
    return answer;
}

void SetBytes(benchmark::State& state) {
    // Counting the whole answer per iteration makes the benchmark library report throughput in
    // bytes per second of XML read.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Answer().size()));
}

// What the toolbar does with the answer: parse, build the list, order it for display.
std::size_t OurSortedView() {
    // Each call parses and reads the full answer and then orders it, so one call is the whole path
    // being measured.
    std::unique_ptr<ContactList> list = ContactsAnswerReader(Answer());
    return list->SortedView().size();
}

// The baseline: pugixml parses the same text and the walk reads every value the
// reader reads (without decoding Base64 or ordering anything).
std::size_t PugixmlParseAndWalkOnce() {
    const std::string& buffer = Answer();
    pugi::xml_document document;
    document.load_buffer(buffer.data(), buffer.size());
    // Adding the text lengths turns every read into part of the returned value, so the walk cannot
    // be dropped as unused work.
    std::size_t total = 0;
    for (pugi::xml_node contact : document.child("response").child("contacts").children("contact")) {
        total += std::strlen(contact.child("id").text().get()) + std::strlen(contact.child("sync").text().get()) +
                 std::strlen(contact.child("nick").text().get()) + std::strlen(contact.child("im").text().get()) +
                 std::strlen(contact.child("presence").attribute("status").value()) +
                 std::strlen(contact.child("n").child("given").text().get()) +
                 std::strlen(contact.child("n").child("family").text().get());
        for (pugi::xml_node tel : contact.children("tel")) {
            total += std::strlen(tel.child("id").text().get()) + std::strlen(tel.child("type").text().get()) +
                     std::strlen(tel.child("number").text().get());
        }
    }
    return total;
}

void AddressBookToSortedView(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(OurSortedView());
    }
    SetBytes(state);
}

void PugixmlParseAndWalk(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(PugixmlParseAndWalkOnce());
    }
    SetBytes(state);
}

double ThreadSeconds() {
    timespec now{};
    // Thread CPU time leaves out time spent waiting or descheduled, which is why it is used for
    // the alternating rounds.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The ratio itself: the two workloads alternate, each timed on this thread's processor
// clock, and the best round of each counts. On a busy machine the benchmarks above run
// at different moments under different loads; alternating puts both under the same.
struct Interleaved {
    double ours = 0;
    double pugixml = 0;
};

Interleaved MeasureInterleaved(int rounds) {
    // Both bests start at an impossibly long time, so the first round's times replace them.
    Interleaved best{1e9, 1e9};
    for (int round = 0; round < rounds; ++round) {
        double start = ThreadSeconds();
        // Within a round ours always runs first and pugixml second, with one clock reading between
        // them splitting the two.
        benchmark::DoNotOptimize(OurSortedView());
        double middle = ThreadSeconds();
        benchmark::DoNotOptimize(PugixmlParseAndWalkOnce());
        double end = ThreadSeconds();
        // Taking the minimum keeps the least disturbed round of each workload rather than an
        // average over noisy ones.
        best.ours = std::min(best.ours, middle - start);
        best.pugixml = std::min(best.pugixml, end - middle);
    }
    return best;
}

// Where the time goes.
void XmlParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        // Only the generic XML parse is timed here, with no contact reading, so main can subtract
        // it from the reader's time.
        XmlElement root = XmlParse(Answer());
        benchmark::DoNotOptimize(root.ChildCount());
    }
    SetBytes(state);
}

void ReaderWithoutOrdering(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<ContactList> list = ContactsAnswerReader(Answer());
        benchmark::DoNotOptimize(list->Size());
    }
    SetBytes(state);
}

void SortedViewOnly(benchmark::State& state) {
    // The list is built once outside the loop, so only the ordering is timed; no byte count is set
    // because the input here is the list, not the text.
    std::unique_ptr<ContactList> list = ContactsAnswerReader(Answer());
    for (auto _ : state) {
        std::vector<const Contact*> view = list->SortedView();
        benchmark::DoNotOptimize(view.data());
    }
}

BENCHMARK(AddressBookToSortedView)->Unit(benchmark::kMillisecond);
BENCHMARK(PugixmlParseAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ReaderWithoutOrdering)->Unit(benchmark::kMillisecond);
BENCHMARK(SortedViewOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    relaystrip::bench::CpuTimeReporter reporter;
    // The reporter keeps each benchmark's CPU seconds under its function name, and the lookups
    // below use those exact names.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nanswer: %d contacts, %.2f MB\n", kContacts, static_cast<double>(Answer().size()) / 1e6);
    // Read time is derived, not measured: ReaderWithoutOrdering minus XmlParseOnly, so 30 ms and
    // 12 ms print as 18 ms read.
    std::printf(
        "separately: parse %.1f ms, read %.1f ms, order %.1f ms; whole %.1f ms; pugixml parse and walk %.1f ms\n",
        reporter.Seconds("XmlParseOnly") * 1e3,
        reporter.Seconds("ReaderWithoutOrdering") * 1e3 - reporter.Seconds("XmlParseOnly") * 1e3,
        reporter.Seconds("SortedViewOnly") * 1e3, reporter.Seconds("AddressBookToSortedView") * 1e3,
        reporter.Seconds("PugixmlParseAndWalk") * 1e3);
    // The interleaved measurement runs after all registered benchmarks, 40 rounds of both
    // workloads.
    const Interleaved best = MeasureInterleaved(40);
    std::printf("alternating, best of 40: ours %.1f ms, pugixml %.1f ms\n", best.ours * 1e3, best.pugixml * 1e3);
    // The ratio is best ours over best pugixml: 45 ms against 30 ms prints 1.50x.
    std::printf("address book to sorted view / pugixml: %.2fx (target %.1fx)\n", best.ours / best.pugixml,
                kTargetRatio);
    benchmark::Shutdown();
    return 0;
}
