// The window's thread for the model: tasks from the worker arrive as queued
// calls, and none arrives once the window is gone.
#ifndef HOARDEX_GUI_DISPATCHER_H
#define HOARDEX_GUI_DISPATCHER_H

#include <QObject>

#include "hoardex/browser/worker.h"

namespace hoardex::gui {

class QtDispatcher final : public browser::Dispatcher {
 public:
  void Post(std::function<void()> task) override {
    QMetaObject::invokeMethod(&receiver_, std::move(task), Qt::QueuedConnection);
  }

 private:
  QObject receiver_;
};

}  // namespace hoardex::gui

#endif
