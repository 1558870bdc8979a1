// Drives the next modal window from inside its event loop.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace brivon::logon::testing {

inline void whenModal(std::function<void(QWidget&)> drive) {
  QTimer::singleShot(0, [drive] {
    QWidget* w = QApplication::activeModalWidget();
    if (w != nullptr) drive(*w);
  });
}

template <typename W>
W* child(QWidget& parent, const char* name) {
  return parent.findChild<W*>(QString::fromLatin1(name));
}

}  // namespace brivon::logon::testing

#include <QPointer>
#include <deque>

namespace brivon::logon::testing {

// Drives a sequence of modal windows, one step each, as each new one comes up. Steps run from the
// window's own event loop; a step may leave its window open (a message kept it) and act again.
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
    auto step = std::move(steps_.front());
    steps_.pop_front();
    step(*w);
  }

  std::deque<std::function<void(QWidget&)>> steps_;
  QPointer<QWidget> last_;
  QTimer timer_;
};

}  // namespace brivon::logon::testing
