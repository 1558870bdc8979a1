/*
 * Turns two origins of print jobs into the same callbacks. The socket source runs a thread that
 * connects, receives until the connection fails and connects again; the PORTCAP16 source has no
 * thread and calls back from within post. Both store the callbacks before they begin to listen,
 * and both destructors call stop.
 */
#include "brivon/faxmonitor/capture_source.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "brivon/portcap16/portcap16.h"

namespace brivon::faxmonitor {

namespace {

constexpr auto kCaptureRetry = std::chrono::milliseconds(2000);
// The retry pause is slept in slices of this length, 2000 / 100 = 20 of them, so that stop need
// not wait out the whole pause.
constexpr auto kStopPoll = std::chrono::milliseconds(100);

class SocketCaptureSource final : public CaptureSource {
 public:
  explicit SocketCaptureSource(capture::CaptureClientOptions options) : options_(std::move(options)) {}
  ~SocketCaptureSource() override { stop(); }

  Status start(CaptureEvents events) override {
    events_ = std::move(events);
    thread_ = std::thread([this] { loop(); });
    return {};
  }

  // Must not be called from the captured callback, which runs on thread_: the thread would join
  // itself. stopping_ is not set back, so a source is started only once.
  void stop() override {
    stopping_ = true;
    {
      std::lock_guard lock(mutex_);
      if (client_ != nullptr) client_->shutdown();
    }
    if (thread_.joinable()) thread_.join();
  }

  bool connected() const override { return connected_; }

 private:
  void loop() {
    while (!stopping_) {
      auto client = capture::CaptureClient::connect(options_);
      if (!client) {
        // The host is not running yet (or another fax monitor of this user is served): try again.
        for (auto waited = std::chrono::milliseconds(0); waited < kCaptureRetry && !stopping_; waited += kStopPoll)
          std::this_thread::sleep_for(kStopPoll);
        continue;
      }
      {
        std::lock_guard lock(mutex_);
        // stop sets the flag before it takes this mutex. If it was here first, it found client_
        // null and shut nothing down, so the loop must leave instead of blocking in receive; if it
        // comes later, it finds client_ and shuts it down.
        if (stopping_) break;
        client_ = client->get();
      }
      connected_ = true;
      while (!stopping_) {
        auto job = (*client)->receive();
        if (job) {
          if (events_.captured) events_.captured(*job);
          continue;
        }
        if (job.error().kind != capture::CaptureFailure::BadRecord) break;
      }
      connected_ = false;
      // Cleared under the mutex before client is destroyed, so that stop cannot call shutdown on a
      // freed client.
      std::lock_guard lock(mutex_);
      client_ = nullptr;
    }
  }

  capture::CaptureClientOptions options_;
  CaptureEvents events_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> connected_{false};
  std::mutex mutex_;
  capture::CaptureClient* client_ = nullptr;  // while the thread holds one
};

class Portcap16CaptureSource final : public CaptureSource, private portcap16::CaptureWindow {
 public:
  ~Portcap16CaptureSource() override { stop(); }

  Status start(CaptureEvents events) override {
    events_ = std::move(events);
    if (portcap16::gdi_hook_register(this) != 1) return make_error(1, kRegisterFailed);
    registered_ = true;
    return {};
  }

  void stop() override {
    // The exchange lets one call through, so an explicit stop followed by the destructor
    // unregisters once.
    if (registered_.exchange(false)) (void)portcap16::gdi_hook_unregister();
  }

  bool connected() const override { return registered_; }

 private:
  bool post(u16 message, std::unique_ptr<portcap16::JobBlock> block) override {
    if (message == portcap16::kMsgJobCaptured && block != nullptr) {
      if (!events_.captured) return false;
      events_.captured({portcap16::job_path(*block), portcap16::job_title(*block)});
      return true;
    }
    if (message == portcap16::kMsgJobCancelled) {
      if (events_.cancelled) events_.cancelled();
      return true;
    }
    return false;
  }

  CaptureEvents events_;
  std::atomic<bool> registered_{false};
};

}  // namespace

std::unique_ptr<CaptureSource> make_socket_capture_source(capture::CaptureClientOptions options) {
  return std::make_unique<SocketCaptureSource>(std::move(options));
}

std::unique_ptr<CaptureSource> make_portcap16_capture_source() { return std::make_unique<Portcap16CaptureSource>(); }

}  // namespace brivon::faxmonitor
