// Shrinking for MMS: a 4000 x 3000 JPEG and two 12-frame 640 x 480 GIFs (drawn and
// photo-like) to fit 320 x 240, through the send-mode preparation, against a plain full
// decode + resample + encode of the same inputs in the same run (and vipsthumbnail's
// library when installed). The GIF preparation is also run with giflib's own line
// decoder in place of our LZW reader, which is kept only while it wins by about 1.5x.
// Ratios are printed after the runs; bigger is better for us. Then peak memory: of
// refusing hostile files (target: under 32 MiB each), and of shrinking a long
// animation against the full-decode baseline.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#ifdef RELAYSTRIP_BENCH_VIPS
#include <vips/vips.h>
#endif

#include "bench/support/cpu_time_reporter.h"
#include "config/text_table.h"
#include "imaging/codecs.h"
#include "imaging/palette_mapper.h"
#include "imaging/picture.h"
#include "imaging/resample.h"
#include "messaging/mms_send_request.h"
#include "messaging/picture_attachment.h"
#include "platform/ui/message_box.h"
#include "tests/imaging/picture_samples.h"

namespace {

using imaging::Bytes;
using imaging::Picture;
using imaging::PictureType;

// A photograph stands in badly for a gradient: smooth shading, edges and grain, so the
// entropy decoder has real work to do.
Bytes PhotoLikeJpeg(int width, int height) {
    imaging::PixelBuffer pixels(width, height, 3);
    std::mt19937 noise(42);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.Row(y);
        for (int x = 0; x < width; ++x) {
            const bool stripe = ((x / 97) + (y / 61)) % 3 == 0;
            const int base[3] = {x * 255 / width, y * 255 / height, stripe ? 200 : 60};
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(base[c] + grain(noise), 0, 255));
        }
    }
    std::string error;
    return *imaging::jpeg::Encode(pixels, 90, error);
}

// A clip cut from a film rather than drawn: the shading, stripes and grain of the
// photograph above in every frame (moving a little each time), written with a 252
// colour cube. Its LZW strings are short, so the frame decoder has more codes to read
// for the same pixels than in the drawn sample animation.
Bytes PhotoLikeAnimatedGif(int width, int height, int frameCount) {
    std::mt19937 noise(7);
    std::uniform_int_distribution<int> grain(-12, 12);
    std::vector<imaging::Frame> frames;
    for (int f = 0; f < frameCount; ++f) {
        imaging::Frame frame;
        frame.palette = imaging::UniformPalette();
        frame.delayCentiseconds = 10;
        frame.pixels = imaging::PixelBuffer(width, height, 3);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = frame.pixels.Row(y);
            for (int x = 0; x < width; ++x) {
                const bool stripe = ((x + 8 * f) / 97 + y / 61) % 3 == 0;
                const int base[3] = {x * 255 / width, y * 255 / height, stripe ? 200 : 60};
                for (int c = 0; c < 3; ++c)
                    row[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(base[c] + grain(noise), 0, 255));
            }
        }
        frames.push_back(std::move(frame));
    }
    std::string error;
    return *imaging::gif::Encode(frames, 0, error);
}

struct Inputs {
    std::filesystem::path folder;
    std::filesystem::path jpeg;
    std::filesystem::path gif;
    std::filesystem::path photoGif;
    Bytes jpegBytes;
    Bytes gifBytes;
    Bytes photoGifBytes;

    Inputs() {
        folder = std::filesystem::temp_directory_path() / "relaystrip-picture-bench";
        std::filesystem::create_directories(folder);
        jpeg = folder / "big.jpg";
        gif = folder / "anim.gif";
        jpegBytes = PhotoLikeJpeg(4000, 3000);
        gifBytes = relaystrip::test::SampleAnimatedGif(640, 480, 12, true);
        photoGif = folder / "photo.gif";
        photoGifBytes = PhotoLikeAnimatedGif(640, 480, 12);
        imaging::WriteFileBytes(jpeg, jpegBytes);
        imaging::WriteFileBytes(gif, gifBytes);
        imaging::WriteFileBytes(photoGif, photoGifBytes);
    }
    ~Inputs() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// The boxes of a send answer with their first button, as a user who clicks through would.
class FirstButtonBoxes : public platform::ui::MessageBoxes {
public:
    platform::ui::Answer Show(const platform::ui::MessageBox& box) override {
        return platform::ui::FirstButtonOf(box.buttons);
    }
};

Inputs& TheInputs() {
    static Inputs inputs;
    return inputs;
}

// The send-mode preparation exactly as a send runs it (file in, file out, part added):
// 1 when the picture was prepared.
int PrepareForSend(const std::filesystem::path& source, MmsSendRequest& request) {
    PictureAttachment attachment(std::make_shared<FirstButtonBoxes>(), {}, TextTable::Instance());
    return attachment.ResizeImage(source, TheInputs().folder / "out", &request, false);
}

void ShrinkForSend(benchmark::State& state, const std::filesystem::path& source) {
    for (auto _ : state) {
        MmsSendRequest request;
        if (PrepareForSend(source, request) != 1) state.SkipWithError("not prepared");
        benchmark::DoNotOptimize(request.PartCount());
    }
}

void BM_Jpeg_Preparation(benchmark::State& state) { ShrinkForSend(state, TheInputs().jpeg); }

void BM_Jpeg_FullDecodeBaseline(benchmark::State& state) {
    for (auto _ : state) {
        Picture picture = Picture::FromBytes(TheInputs().jpegBytes);
        picture.Resample(320, 240);
        benchmark::DoNotOptimize(picture.Encode(PictureType::Jpeg));
    }
}

// Decoding at the smallest DCT scale and encoding that: no resampling at all.
void BM_Jpeg_Floor(benchmark::State& state) {
    imaging::LoadOptions options;
    options.minWidth = 1;
    options.minHeight = 1;
    for (auto _ : state) {
        const Picture picture = Picture::FromBytes(TheInputs().jpegBytes, options);
        benchmark::DoNotOptimize(picture.Encode(PictureType::Jpeg));
    }
}

void BM_Gif_Preparation(benchmark::State& state) { ShrinkForSend(state, TheInputs().gif); }

// The same preparation with giflib's own line decoder (DGifGetLine) in place of ours.
void WithGiflibLines(benchmark::State& state, const std::filesystem::path& source) {
    imaging::gif::UseFrameDataReader(imaging::gif::FrameDataReader::GiflibLines);
    ShrinkForSend(state, source);
    imaging::gif::UseFrameDataReader(imaging::gif::FrameDataReader::Own);
}
void BM_Gif_PreparationGiflibLines(benchmark::State& state) { WithGiflibLines(state, TheInputs().gif); }
void BM_PhotoGif_Preparation(benchmark::State& state) { ShrinkForSend(state, TheInputs().photoGif); }
void BM_PhotoGif_PreparationGiflibLines(benchmark::State& state) { WithGiflibLines(state, TheInputs().photoGif); }

void DecodeOnly(benchmark::State& state, const Bytes& bytes, imaging::gif::FrameDataReader reader) {
    imaging::gif::UseFrameDataReader(reader);
    for (auto _ : state) benchmark::DoNotOptimize(Picture::FromBytes(bytes).FrameCount());
    imaging::gif::UseFrameDataReader(imaging::gif::FrameDataReader::Own);
}
void BM_PhotoGif_Decode(benchmark::State& state) {
    DecodeOnly(state, TheInputs().photoGifBytes, imaging::gif::FrameDataReader::Own);
}
void BM_PhotoGif_DecodeGiflibLines(benchmark::State& state) {
    DecodeOnly(state, TheInputs().photoGifBytes, imaging::gif::FrameDataReader::GiflibLines);
}

std::size_t FullDecodeShrink(const Bytes& gif, int width, int height) {
    Picture picture = Picture::FromBytes(gif);
    picture.Resample(width, height);
    const auto encoded = imaging::EncodeAnimatedGif(picture.Frames(), picture.LoopCount());
    return encoded ? encoded->size() : 0;
}

void BM_Gif_FullDecodeBaseline(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FullDecodeShrink(TheInputs().gifBytes, 320, 240));
}

#ifdef RELAYSTRIP_BENCH_VIPS
void VipsThumbnail(benchmark::State& state, const std::filesystem::path& source, const char* suffix) {
    for (auto _ : state) {
        VipsImage* thumb = nullptr;
        // All frames for the animation, as vipsthumbnail does with "[n=-1]".
        const std::string name = source.string() + suffix;
        if (vips_thumbnail(name.c_str(), &thumb, 320, "height", 240, nullptr) != 0) {
            state.SkipWithError("vips_thumbnail failed");
            break;
        }
        void* buffer = nullptr;
        size_t length = 0;
        const int saved = source.extension() == ".gif"
                              ? vips_gifsave_buffer(thumb, &buffer, &length, nullptr)
                              : vips_jpegsave_buffer(thumb, &buffer, &length, "Q", 90, nullptr);
        if (saved != 0) state.SkipWithError("vips save failed");
        g_free(buffer);
        g_object_unref(thumb);
    }
}
void BM_Jpeg_Vips(benchmark::State& state) { VipsThumbnail(state, TheInputs().jpeg, ""); }
void BM_Gif_Vips(benchmark::State& state) { VipsThumbnail(state, TheInputs().gif, "[n=-1]"); }
#endif

BENCHMARK(BM_Jpeg_Preparation)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_Jpeg_FullDecodeBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_Jpeg_Floor)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_Gif_Preparation)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_Gif_FullDecodeBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_Gif_PreparationGiflibLines)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_PhotoGif_Preparation)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_PhotoGif_PreparationGiflibLines)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_PhotoGif_Decode)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_PhotoGif_DecodeGiflibLines)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
#ifdef RELAYSTRIP_BENCH_VIPS
BENCHMARK(BM_Jpeg_Vips)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_Gif_Vips)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
#endif

// Prints how many times the other benchmark's processor time is ours.
void PrintRatio(const relaystrip::bench::CpuTimeReporter& reporter, const char* label, const char* other,
                const char* ours, const char* target) {
    const double a = reporter.Seconds(other);
    const double b = reporter.Seconds(ours);
    if (a <= 0 || b <= 0) {
        std::printf("  %-44s not measured\n", label);
        return;
    }
    std::printf("  %-44s %6.2fx  (%s)\n", label, a / b, target);
}

void PrintRatios(const relaystrip::bench::CpuTimeReporter& reporter) {
    std::printf("\nratios, CPU time of the other / CPU time of the preparation:\n");
    PrintRatio(reporter, "JPEG: full-decode baseline", "BM_Jpeg_FullDecodeBaseline", "BM_Jpeg_Preparation",
               "target >= 3.5");
    PrintRatio(reporter, "JPEG: floor (smallest DCT scale + encode)", "BM_Jpeg_Floor", "BM_Jpeg_Preparation",
               "target >= 1/1.2 = 0.83");
    PrintRatio(reporter, "JPEG: vipsthumbnail's library", "BM_Jpeg_Vips", "BM_Jpeg_Preparation", "target >= 1.2");
    PrintRatio(reporter, "GIF: full-decode baseline", "BM_Gif_FullDecodeBaseline", "BM_Gif_Preparation", "");
    PrintRatio(reporter, "GIF: vipsthumbnail's library", "BM_Gif_Vips", "BM_Gif_Preparation", "target >= 10");
    PrintRatio(reporter, "GIF: with giflib's line decoder", "BM_Gif_PreparationGiflibLines", "BM_Gif_Preparation",
               "keep ours at >= 1.5");
    PrintRatio(reporter, "photo-like GIF: with giflib's line decoder", "BM_PhotoGif_PreparationGiflibLines",
               "BM_PhotoGif_Preparation", "keep ours at >= 1.5");
    PrintRatio(reporter, "photo-like GIF, decode only: giflib's lines", "BM_PhotoGif_DecodeGiflibLines",
               "BM_PhotoGif_Decode", "");
}

long StatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

struct Peak {
    double mib = -1;  // below 0: not measured
    long result = 0;  // what the work returned
};

// Runs work in a child process whose peak resident size is reset first, so the peak
// is what this one piece of work added, whatever the benchmarks before it left behind.
// The work's own result is passed back too.
Peak PeakOf(const std::function<long()>& work) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        long answer[2] = {-1, 0};
        // The benchmarks left freed memory resident in the heap, which the work would
        // reuse without growing; give it back first, then peak := current.
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKib("VmHWM:");
        answer[1] = work();
        const long after = StatusKib("VmHWM:");
        if (before >= 0 && after >= 0) answer[0] = after - before;
        const bool sent = ::write(channel[1], answer, sizeof answer) == static_cast<ssize_t>(sizeof answer);
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    long answer[2] = {-1, 0};
    const bool received = pid > 0 && ::read(channel[0], answer, sizeof answer) == static_cast<ssize_t>(sizeof answer);
    ::close(channel[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    if (!received || answer[0] < 0) return {};
    return {static_cast<double>(answer[0]) / 1024.0, answer[1]};
}

// Files the preparation must refuse, each claiming far more than it holds: the
// committed fuzz seeds that claim too much or end early, and animations past the frame
// cap or the pixel budget in frames too small to show it.
std::vector<std::pair<std::string, Bytes>> RefusedFiles() {
    std::vector<std::pair<std::string, Bytes>> files;
    const std::filesystem::path corpus = std::filesystem::path(RELAYSTRIP_SOURCE_DIR) / "tests/data/corpus/picture";
    for (const char* name : {"huge_claim.bmp", "huge_claim.gif", "huge_claim.jpg", "huge_claim.png", "truncated.bmp",
                             "truncated.gif", "truncated.jpg", "truncated.png"}) {
        if (auto bytes = imaging::ReadFileBytes(corpus / name)) files.emplace_back(name, std::move(*bytes));
    }
    using relaystrip::test::FramesGif;
    files.emplace_back("GIF: 12000 dots on a 100 x 100 screen", FramesGif(100, 100, 12000, 1, 1));
    files.emplace_back("GIF: 10001 dots on a 10 x 10 screen", FramesGif(10, 10, 10001, 1, 1));
    files.emplace_back("GIF: 101 dots on a 1000 x 1000 screen", FramesGif(1000, 1000, 101, 1, 1));
    files.emplace_back("GIF: a 65535 x 65535 frame on 10 x 10", FramesGif(10, 10, 1, 65535, 65535));
    return files;
}

void PrintPeakMemory() {
    std::printf("\npeak memory of refusing hostile files through the preparation (target < 32 MiB each):\n");
    double worst = 0;
    for (const auto& [name, bytes] : RefusedFiles()) {
        const auto file = TheInputs().folder / "refused";
        imaging::WriteFileBytes(file, bytes);
        const Peak peak = PeakOf([&file] {
            MmsSendRequest request;
            return static_cast<long>(PrepareForSend(file, request));
        });
        if (peak.mib < 0) {
            std::printf("  %-44s not measured\n", name.c_str());
            continue;
        }
        worst = std::max(worst, peak.mib);
        std::printf("  %-44s %7.2f MiB  %s\n", name.c_str(), peak.mib, peak.result == 0 ? "refused" : "NOT REFUSED");
    }
    std::printf("  %-44s %7.2f MiB  (target < 32)\n", "largest", worst);

    // A long animation on a large screen: the preparation keeps the screen being drawn
    // and the shrunk frames; a full decode keeps every frame at full size first.
    const Bytes animation = relaystrip::test::SampleAnimatedGif(1000, 1000, 40, true);
    const auto file = TheInputs().folder / "long.gif";
    imaging::WriteFileBytes(file, animation);
    const Peak ours = PeakOf([&file] {
        MmsSendRequest request;
        return static_cast<long>(PrepareForSend(file, request));
    });
    const Peak full = PeakOf([&animation] { return static_cast<long>(FullDecodeShrink(animation, 240, 240)); });
    std::printf("\npeak memory of shrinking a 40-frame 1000 x 1000 GIF to 240 x 240:\n");
    std::printf("  %-44s %7.2f MiB  %s\n", "preparation", ours.mib, ours.result == 1 ? "" : "NOT PREPARED");
    std::printf("  %-44s %7.2f MiB  %s\n", "full-decode baseline", full.mib, full.result > 0 ? "" : "NOT ENCODED");
    if (ours.mib > 0 && full.mib > 0) std::printf("  %-44s %6.2fx\n", "baseline / preparation", full.mib / ours.mib);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef RELAYSTRIP_BENCH_VIPS
    if (VIPS_INIT(argv[0])) return 1;
    vips_cache_set_max(0);  // every run decodes afresh, as ours does
#endif
    benchmark::Initialize(&argc, argv);
    TheInputs();
    relaystrip::bench::CpuTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    PrintPeakMemory();
    benchmark::Shutdown();
    return 0;
}
