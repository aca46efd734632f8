// The watch views' actions over the application model and its rule operations.
#include "mirelo/app/AppModel.h"
#include "mirelo/app/BackgroundWork.h"
#include "mirelo/app/WatchLoop.h"
#include "mirelo/ui/watch/WatchActions.h"

namespace mirelo::ui::watch {

// The loop is given the tasks and the timer, and the operations are given the loop, so those must
// be built first. C++ builds members in the order the class declares them, not in the order of
// this list.
ModelWatchActions::ModelWatchActions(app::AppModel& model)
    : model_(model),
      tasks_(std::make_unique<app::QtBackgroundTasks>()),
      timer_(std::make_unique<app::QtMainTimer>()),
      ownLoop_(std::make_unique<app::WatchLoop>(model, *tasks_, *timer_, model.now())),
      operations_(std::make_unique<app::WatchRuleOperations>(model, *ownLoop_, *tasks_, model.now())) {}

// Members go in reverse order: the operations before the loop they use, both before the tasks and timer.
ModelWatchActions::~ModelWatchActions() = default;

// Switches to a loop owned by the caller. Only its address is kept, so it must stay alive as long
// as these actions use it.
void ModelWatchActions::useLoop(app::WatchLoop& loop) {
    loop_ = &loop;
    // The assignment destroys the old operations, which were given the own loop, so that loop may
    // be dropped only after this line.
    operations_ = std::make_unique<app::WatchRuleOperations>(model_, loop, *tasks_, model_.now());
    ownLoop_.reset();
}

void ModelWatchActions::beginAddWatch(const std::optional<std::filesystem::path>& folder) {
    operations_->beginAddWatch(folder);
}

// The rule being edited lives in the model's watch state, not in the operations; an empty value
// means no rule is being edited.
void ModelWatchActions::setEditingWatch(std::optional<WatchRule> rule) {
    model_.watchState().setEditingWatch(std::move(rule));
}

void ModelWatchActions::revealFolder(const std::filesystem::path& folder) { model_.revealURL(folder); }

void ModelWatchActions::saveWatch(const WatchRule& draft, app::WatchRuleOperations::SaveDone done) {
    operations_->saveWatch(draft, std::move(done));
}

void ModelWatchActions::retryWatch(const WatchRule& rule) { operations_->retryWatch(rule); }

void ModelWatchActions::toggleWatch(const WatchRule& rule, bool enabled) { operations_->toggleWatch(rule, enabled); }

void ModelWatchActions::removeWatch(const Uuid& id) { operations_->removeWatch(id); }

}  // namespace mirelo::ui::watch
