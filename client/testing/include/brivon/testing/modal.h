// Drives modal windows of Qt tests from inside their own event loops.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace brivon::testing {

// Runs drive on the next modal window once it is up.
inline void whenModal(std::function<void(QWidget&)> drive) {
  QTimer::singleShot(0, [drive] {
    QWidget* w = QApplication::activeModalWidget();
    if (w != nullptr) drive(*w);
  });
}

// Drives a sequence of modal windows, one step each, as each new one comes up.
class ModalScript : public QObject {
 public:
  explicit ModalScript(std::deque<std::function<void(QWidget&)>> steps) : steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start(0);
  }
  size_t remaining() const { return steps_.size(); }

 private:
  void poll() {
    if (steps_.empty()) {
      timer_.stop();
      return;
    }
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || !w->isVisible() || (!last_.isNull() && last_.data() == w)) return;
    last_ = w;
    // The step runs from a timer of its own: a step that opens another modal window blocks inside
    // it, and the poll timer must keep firing there (Qt never re-enters a timer that is running).
    QTimer::singleShot(0, w, [w, step = std::move(steps_.front())] { step(*w); });
    steps_.pop_front();
  }

  std::deque<std::function<void(QWidget&)>> steps_;
  QPointer<QWidget> last_;
  QTimer timer_;
};

template <typename W>
W* child(QWidget& parent, const char* name) {
  return parent.findChild<W*>(QString::fromLatin1(name));
}

}  // namespace brivon::testing
