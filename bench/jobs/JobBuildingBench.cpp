// Job building for a drop of photo-like JPEGs: wall time per photo, the extrapolated time for a drop
// of 500, and the peak resident memory of the process that builds the batch.
//
//   bench_job_building [--count N] [--megapixels M] [--folder DIR]
//
// The photos are written once (one generated picture, copied N times) into DIR or a temporary folder,
// then a child process builds the batch's jobs exactly as a drop on the main window does, so that its
// peak memory is the building's own and not the generator's. A DIR that already holds .jpg files is
// used as it is (for camera files, or the baseline photo `bench_imaging --write-photo=PATH` writes).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SampleImage.h"
#include "mirelo/app/JobBuilder.h"
#include "mirelo/codecs/ImageCodec.h"

namespace {

namespace fs = std::filesystem;

struct Settings {
    int count = 40;
    double megapixels = 24;
    fs::path folder;
};

Settings parse(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--count") settings.count = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--megapixels") settings.megapixels = std::max(0.01, std::atof(argv[i + 1]));
        else if (option == "--folder") settings.folder = argv[i + 1];
    }
    return settings;
}

// A 3:2 photo of about the given size, written by the product's own JPEG encoder at the middle level.
std::vector<std::uint8_t> encodePhoto(double megapixels) {
    const int height = static_cast<int>(std::lround(std::sqrt(megapixels * 1e6 / 1.5)));
    const int width = static_cast<int>(std::lround(height * 1.5));
    mirelo::bench::SampleImage image = mirelo::bench::makePhotoLike(width, height);
    mirelo::Bitmap bitmap(width, height, mirelo::PixelLayout::rgba8Premultiplied, mirelo::ColorSpace::sRGB(),
                          static_cast<std::size_t>(width) * 4, std::move(image.rgba));
    mirelo::DecodedImage decoded{std::move(bitmap), {}, mirelo::ImageFormat::png, 1, std::nullopt};
    return mirelo::ImageCodec::encode(decoded, mirelo::ImageFormat::jpeg, mirelo::Quality::balanced, false, "FFFFFF");
}

std::vector<fs::path> writePhotos(const Settings& settings, const fs::path& folder) {
    const std::vector<std::uint8_t> photo = encodePhoto(settings.megapixels);
    std::vector<fs::path> files;
    for (int i = 0; i < settings.count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "photo-%04d.jpg", i + 1);
        const fs::path file = folder / name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(photo.data()),
                                                    static_cast<std::streamsize>(photo.size()));
        files.push_back(file);
    }
    std::printf("photos: %d of %.1f MP, %.1f MB each\n", settings.count, settings.megapixels, photo.size() / 1e6);
    return files;
}

// Runs in the child: builds the jobs once and prints the time.
int buildInChild(const std::vector<fs::path>& files) {
    mirelo::app::BuildRequest request;
    request.urls = files;
    request.batchID = mirelo::Uuid::random();
    request.timestamp = "20260101120000";
    const auto start = std::chrono::steady_clock::now();
    const std::vector<mirelo::app::ImageJob> jobs = mirelo::app::buildJobs(request);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t thumbnails = 0;
    for (const auto& job : jobs) thumbnails += job.thumbnail ? 1 : 0;
    std::printf("jobs: %zu, with thumbnail: %zu\n", jobs.size(), thumbnails);
    std::printf("time: %.3f s for the batch, %.1f ms per photo, %.1f s for a drop of 500\n", seconds,
                seconds * 1000 / static_cast<double>(files.size()), seconds / static_cast<double>(files.size()) * 500);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Settings settings = parse(argc, argv);
    const bool temporary = settings.folder.empty();
    const fs::path folder = temporary ? fs::temp_directory_path() / ("mirelo-job-bench-" + std::to_string(::getpid()))
                                      : settings.folder;
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().extension() == ".jpg") files.push_back(item.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        files = writePhotos(settings, folder);
    } else {
        std::printf("photos: %zu found in %s\n", files.size(), folder.c_str());
    }
    std::fflush(stdout);

    const pid_t child = ::fork();
    if (child == 0) _exit(buildInChild(files));
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    std::printf("peak memory of the building process: %.1f MB\n", usage.ru_maxrss / 1024.0);
    if (temporary) fs::remove_all(folder);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
