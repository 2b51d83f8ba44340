// Posting on Linux: Qt's queued events to an object that lives on the owner's thread.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include "platform/transfer/EventPoster.h"

namespace relaydesk::transfer {
namespace {

class QtEventPoster final : public EventPoster {
public:
    void Post(std::function<void()> action) override {
        QMetaObject::invokeMethod(&target_, std::move(action), Qt::QueuedConnection);
    }

private:
    QObject target_;  // deleting it drops the events still queued for it
};

}  // namespace

std::unique_ptr<EventPoster> EventPoster::ForThisThread() { return std::make_unique<QtEventPoster>(); }

void RunPendingEvents() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

}  // namespace relaydesk::transfer
