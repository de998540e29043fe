#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace relaystrip::bench {

// The console reporter that also keeps each run's processor time per iteration, so a
// benchmark can print its ratios against the baselines of the same run at the end.
// Processor time, not the wall clock: on a busy machine the clock measures the other
// programs too (a benchmark measured with MeasureProcessCPUTime counts all its threads).
class CpuTimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred) {
                continue;
            }
            const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            m_seconds[run.benchmark_name()] = seconds;
            // The bare function name answers too (its last run when it has arguments).
            m_seconds[run.run_name.function_name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of a benchmark ("MarkOnePass/65536" or "BM_Jpeg_Floor"); 0 when
    // it did not run.
    double Seconds(const std::string& name) const {
        auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_seconds;
};

}  // namespace relaystrip::bench
