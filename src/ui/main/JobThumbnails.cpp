// Reading the job list's pictures on one worker thread, newest request first, into a bounded pixmap cache.
#include "mirelo/ui/main/JobThumbnails.h"

#include <QMetaObject>

#include "mirelo/app/JobBuilder.h"

namespace mirelo::ui {
namespace {

constexpr int side = 48;

}  // namespace

QImage rowPicture(const app::Thumbnail& thumbnail, double devicePixelRatio) {
    if (thumbnail.width <= 0 || thumbnail.height <= 0 ||
        static_cast<std::int64_t>(thumbnail.rgba.size()) < thumbnail.width * thumbnail.height * 4)
        return {};
    const QImage view(thumbnail.rgba.data(), static_cast<int>(thumbnail.width), static_cast<int>(thumbnail.height),
                      static_cast<qsizetype>(thumbnail.width * 4), QImage::Format_RGBA8888);
    // Filled and cropped to the square here, so the row keeps only the pixels it shows.
    const int pixels = static_cast<int>(side * devicePixelRatio + 0.5);
    QImage filled = view.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage square = filled.copy((filled.width() - pixels) / 2, (filled.height() - pixels) / 2, pixels, pixels)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    square.setDevicePixelRatio(devicePixelRatio);
    return square;
}

JobThumbnails::JobThumbnails(Reader reader, QObject* parent) : QObject(parent), reader_(std::move(reader)) {
    if (!reader_) reader_ = [](const std::filesystem::path& source) { return app::readThumbnail(source); };
    // One reader at a time: the pictures never compete with the jobs for the machine.
    pool_.setMaxThreadCount(1);
}

JobThumbnails::~JobThumbnails() {
    queued_.clear();
    pool_.waitForDone();
}

const QPixmap* JobThumbnails::picture(const app::ImageJob& job) {
    if (const auto found = cache_.find(job.id); found != cache_.end()) {
        recent_.splice(recent_.begin(), recent_, found->second);
        return &found->second->second;
    }
    if (job.thumbnail) {
        // A picture that came with the record, as tests give it.
        keep(job.id, QPixmap::fromImage(rowPicture(*job.thumbnail)));
        return &recent_.front().second;
    }
    if (!job.previewable || missing_.count(job.id) != 0 || running_.count(job.id) != 0) return nullptr;
    for (auto it = queued_.begin(); it != queued_.end(); ++it)
        if (it->id == job.id) {
            // Asked again: it is on screen now, so it goes first.
            Request again = *it;
            queued_.erase(it);
            queued_.push_front(std::move(again));
            return nullptr;
        }
    queued_.push_front({job.id, job.source});
    if (queued_.size() > queueLimit) queued_.pop_back();
    startReads();
    return nullptr;
}

void JobThumbnails::drop(const Uuid& id) {
    if (const auto found = cache_.find(id); found != cache_.end()) {
        recent_.erase(found->second);
        cache_.erase(found);
    }
    missing_.erase(id);
    std::erase_if(queued_, [&](const Request& request) { return request.id == id; });
    // A read under way finishes, but its picture is no longer wanted.
    if (running_.count(id) != 0) dropped_.insert(id);
}

void JobThumbnails::clear() {
    cache_.clear();
    recent_.clear();
    missing_.clear();
    queued_.clear();
    dropped_.insert(running_.begin(), running_.end());
}

void JobThumbnails::keep(const Uuid& id, QPixmap picture) {
    recent_.emplace_front(id, std::move(picture));
    cache_[id] = recent_.begin();
    if (recent_.size() > cacheLimit) {
        cache_.erase(recent_.back().first);
        recent_.pop_back();
    }
}

void JobThumbnails::startReads() {
    if (!running_.empty() || queued_.empty()) return;
    Request next = std::move(queued_.front());
    queued_.pop_front();
    running_.insert(next.id);
    pool_.start([this, next, reader = reader_] {
        QImage image;
        try {
            if (auto thumbnail = reader(next.source)) image = rowPicture(*thumbnail);
        } catch (...) {
        }
        QMetaObject::invokeMethod(this, [this, id = next.id, image = std::move(image)]() mutable {
            finish(id, std::move(image));
        }, Qt::QueuedConnection);
    });
}

void JobThumbnails::finish(const Uuid& id, QImage image) {
    running_.erase(id);
    const bool wanted = dropped_.erase(id) == 0;
    if (wanted) {
        if (image.isNull())
            missing_.insert(id);
        else
            keep(id, QPixmap::fromImage(std::move(image)));
    }
    startReads();
    if (wanted) emit ready(id);
}

}  // namespace mirelo::ui
