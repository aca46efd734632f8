// The job list's pictures: made off the main thread for the rows that are drawn, kept as pixmaps by job
// id in a bounded cache, and dropped with their jobs.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QThreadPool>

#include "mirelo/app/ImageJob.h"

namespace mirelo::ui {

class JobThumbnails : public QObject {
    Q_OBJECT

public:
    // Reads a source's picture; runs on a worker thread. The default reads it through job building's decoder.
    using Reader = std::function<std::optional<app::Thumbnail>(const std::filesystem::path&)>;

    explicit JobThumbnails(Reader reader = {}, QObject* parent = nullptr);
    ~JobThumbnails() override;

    // The job's picture when it is ready; otherwise nothing, and it is made unless it is on its way or the
    // source has none. A job built with a picture of its own uses that one.
    const QPixmap* picture(const app::ImageJob& job);
    // Forgets the job's picture, made or on its way.
    void drop(const Uuid& id);
    void clear();

    std::size_t cached() const { return recent_.size(); }
    // Reads begun and not yet handed back, for tests.
    std::size_t pending() const { return queued_.size() + running_.size(); }

    // The most pictures kept, and the most reads waiting: a long jump through the list asks for the rows
    // it lands on first and forgets those it passed.
    static constexpr std::size_t cacheLimit = 600;
    static constexpr std::size_t queueLimit = 48;

signals:
    void ready(const Uuid& id);

private:
    struct Request {
        Uuid id;
        std::filesystem::path source;
    };
    void startReads();
    void finish(const Uuid& id, QImage image);
    void keep(const Uuid& id, QPixmap picture);

    Reader reader_;
    QThreadPool pool_;
    // The pictures, the one used last at the front.
    std::list<std::pair<Uuid, QPixmap>> recent_;
    std::unordered_map<Uuid, std::list<std::pair<Uuid, QPixmap>>::iterator> cache_;
    std::deque<Request> queued_;
    std::set<Uuid> running_;
    std::set<Uuid> dropped_;
    // Jobs whose source gave no picture; asked again only after they are dropped.
    std::unordered_set<Uuid> missing_;
};

// The job's picture scaled down for a 48-point square on a screen of this pixel ratio.
QImage rowPicture(const app::Thumbnail& thumbnail, double devicePixelRatio = 1.0);

}  // namespace mirelo::ui
