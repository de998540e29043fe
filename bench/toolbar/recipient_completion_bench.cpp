// Completion in the recipient box with an address book of 10,000 contacts: one key
// press (the whole typed text matched against the entries) with the sorted search,
// against comparing the text with every entry in turn, in the same run. Also the cost
// of building the entries once from the contact list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/cpu_time_reporter.h"
#include "contacts/recipient_entries.h"
#include "tests/support/split_mix.h"

namespace {

constexpr int kContacts = 10000;
constexpr double kTargetRatio = 20.0;
constexpr double kTargetSecondsPerKey = 0.001;

using Random = relaystrip::test::SplitMix64;

// Contacts with Portuguese-looking nicks (accents included), each with an IM address
// and two fixed numbers: about 30,000 entries.
const ContactList& Book() {
    static const ContactList book = [] {
        static const char* kGiven[] = {"Ana", "Jo\xC3\xA3o", "Maria", "Rui", "In\xC3\xAAs", "Pedro",
                                       "Sofia", "Tiago", "Beatriz", "Gon\xC3\xA7" "alo", "Marta", "Andr\xC3\xA9"};
        static const char* kFamily[] = {"Silva", "Santos", "Ferreira", "Pereira", "Oliveira", "Costa",
                                        "Rodrigues", "Martins", "Sousa", "Fernandes"};
        Random random(11);
        ContactList list;
        for (int i = 0; i < kContacts; ++i) {
            Contact contact;
            contact.id = i + 1;
            contact.nick = std::string(kGiven[random.Below(std::size(kGiven))]) + " " +
                           kFamily[random.Below(std::size(kFamily))] + " " + std::to_string(random.Below(1000));
            contact.im = "91" + std::to_string(1000000 + i) + "@sms.corvane.example";
            contact.phones = {{1, "home:fixed", "21" + std::to_string(1000000 + i)},
                              {2, "work:fixed", "22" + std::to_string(1000000 + i)}};
            list.Insert(std::move(contact));
        }
        return list;
    }();
    return book;
}

const RecipientEntries& Entries() {
    static const RecipientEntries entries = RecipientEntries::FromContacts(Book());
    return entries;
}

// What a user types, a key at a time: every prefix of a few names.
const std::vector<std::u16string>& Keys() {
    static const std::vector<std::u16string> keys = [] {
        std::vector<std::u16string> all;
        for (const std::u16string name : {u"maria sil", u"JO\u00C3O COSTA 1", u"tiago f", u"zz", u"ana s"}) {
            for (std::size_t n = 1; n <= name.size(); ++n) {
                all.push_back(name.substr(0, n));
            }
        }
        return all;
    }();
    return keys;
}

void BM_KeySortedSearch(benchmark::State& state) {
    const RecipientEntries& entries = Entries();
    std::size_t next = 0;
    for (auto _ : state) {
        const RecipientEntries::Range range = entries.Match(Keys()[next++ % Keys().size()]);
        benchmark::DoNotOptimize(range);
    }
}
BENCHMARK(BM_KeySortedSearch)->MeasureProcessCPUTime();

void BM_KeyRescan(benchmark::State& state) {
    const RecipientEntries& entries = Entries();
    std::size_t next = 0;
    for (auto _ : state) {
        auto matches = RecipientMatchesByRescan(entries.Labels(), Keys()[next++ % Keys().size()]);
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_KeyRescan)->MeasureProcessCPUTime();

void BM_BuildEntries(benchmark::State& state) {
    for (auto _ : state) {
        RecipientEntries entries = RecipientEntries::FromContacts(Book());
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_BuildEntries)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    relaystrip::bench::CpuTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double sorted = reporter.Seconds("BM_KeySortedSearch");
    const double rescan = reporter.Seconds("BM_KeyRescan");
    if (sorted > 0 && rescan > 0) {
        std::printf("\n%zu entries from %d contacts\n", Entries().Size(), kContacts);
        std::printf("per key: sorted search %.2f us, rescan %.2f us, ratio %.1fx (target at least %.0fx, under %.0f us)\n",
                    sorted * 1e6, rescan * 1e6, rescan / sorted, kTargetRatio, kTargetSecondsPerKey * 1e6);
        std::printf("building the entries once: %.2f ms\n", reporter.Seconds("BM_BuildEntries") * 1e3);
    }
    benchmark::Shutdown();
    return 0;
}
