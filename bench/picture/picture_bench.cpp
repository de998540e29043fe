// Shrinking for MMS: a 4000 x 3000 JPEG and a 12-frame 640 x 480 GIF to fit 320 x 240,
// through the send-mode preparation, against a plain full decode + resample + encode
// of the same inputs in the same run (and vipsthumbnail's library when installed).
// Ratios are printed after the runs; bigger is better for us.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#ifdef RELAYSTRIP_BENCH_VIPS
#include <vips/vips.h>
#endif

#include "bench/support/cpu_time_reporter.h"
#include "imaging/codecs.h"
#include "imaging/picture.h"
#include "imaging/resample.h"
#include "messaging/mms_send_request.h"
#include "messaging/picture_attachment.h"
#include "platform/ui/recording_message_boxes.h"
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

struct Inputs {
    std::filesystem::path folder;
    std::filesystem::path jpeg;
    std::filesystem::path gif;
    Bytes jpegBytes;
    Bytes gifBytes;

    Inputs() {
        folder = std::filesystem::temp_directory_path() / "relaystrip-picture-bench";
        std::filesystem::create_directories(folder);
        jpeg = folder / "big.jpg";
        gif = folder / "anim.gif";
        jpegBytes = PhotoLikeJpeg(4000, 3000);
        gifBytes = relaystrip::test::SampleAnimatedGif(640, 480, 12, true);
        imaging::WriteFileBytes(jpeg, jpegBytes);
        imaging::WriteFileBytes(gif, gifBytes);
    }
    ~Inputs() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Inputs& TheInputs() {
    static Inputs inputs;
    return inputs;
}

// The send-mode preparation exactly as a send runs it (file in, file out, part added).
void ShrinkForSend(benchmark::State& state, const std::filesystem::path& source) {
    platform::ui::RecordingMessageBoxes boxes;
    PictureAttachment attachment(boxes);
    const auto out = TheInputs().folder / "out";
    for (auto _ : state) {
        MmsSendRequest request;
        if (attachment.ResizeImage(source, out, &request, false) != 1) state.SkipWithError("not prepared");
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

void BM_Gif_FullDecodeBaseline(benchmark::State& state) {
    for (auto _ : state) {
        Picture picture = Picture::FromBytes(TheInputs().gifBytes);
        picture.Resample(320, 240);
        benchmark::DoNotOptimize(imaging::EncodeAnimatedGif(picture.Frames(), picture.LoopCount()));
    }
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
    benchmark::Shutdown();
    return 0;
}
