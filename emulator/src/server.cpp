#include "brivon/emulator/server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "brivon/base/text.h"
#include "brivon/link/records.h"
#include "brivon/platform/pipe_path.h"
#include "core.h"
#include "net/socket_server.h"
#include "protocol/serve.h"
#include "state/passwords.h"

namespace brivon::emulator {

struct EmulatorServer::Impl {
  struct Endpoint {
    std::unique_ptr<net::Listener> listener;
    link::Channel channel;
  };
  struct Worker {
    std::thread thread;
    std::unique_ptr<net::ServerChannel> channel;
    std::atomic<bool> done{false};
  };

  EmulatorOptions options;
  PasswordHashing hashing;
  std::unique_ptr<Core> core;
  std::vector<Endpoint> endpoints;
  int wake[2] = {-1, -1};
  std::thread acceptor;
  std::mutex workers_mu;
  std::list<Worker> workers;
  bool running = false;

  void accept_loop();
  void reap_finished();  // workers_mu held
  void log(const std::string& line) {
    if (core) core->log(line);
  }
};

EmulatorServer::EmulatorServer(EmulatorOptions options, PasswordHashing hashing) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->hashing = hashing;
}

EmulatorServer::~EmulatorServer() { stop(); }

bool EmulatorServer::running() const { return impl_->running; }

std::string EmulatorServer::file_area() const { return impl_->options.data_dir + "/files"; }

Status EmulatorServer::start() {
  Impl& m = *impl_;
  if (m.running) return {};
  const EmulatorOptions& o = m.options;
  if (o.server_names.empty()) return make_error(kErrBadOption, "emulator: no server name given");
  for (const auto& name : o.server_names)
    if (auto ok = platform::check_server_name(name); !ok)
      return make_error(kErrBadOption, "emulator: bad server name", name);
  if (o.pipe_root.empty()) return make_error(kErrBadOption, "emulator: no pipe root given");

  std::optional<std::string> admin_password = o.admin_password;
  if (!admin_password)
    if (const char* env = std::getenv("BRIVON_ADMIN_PASSWORD")) admin_password = std::string(env);
  auto store = state::Store::open(o.data_dir, admin_password, m.hashing);
  if (!store) return store.error();
  state::FileArea files((*store)->files_dir(), (*store)->uploads_dir());
  if (auto ok = files.prepare(); !ok) return ok;
  m.core = std::make_unique<Core>(std::move(*store), std::move(files), m.hashing, o.log);
  m.core->set_faults(o.faults);

  auto fail = [&](Error e) -> Status {
    m.endpoints.clear();
    m.core.reset();
    return e;
  };
  for (const auto& name : o.server_names) {
    for (auto [path, channel] : {std::pair{platform::system_pipe_path(name), link::Channel::System},
                                 std::pair{platform::faxbios_pipe_path(name), link::Channel::Faxbios}}) {
      auto l = net::Listener::listen(path, o.pipe_root);
      if (!l) return fail(l.error());
      m.endpoints.push_back({std::move(*l), channel});
    }
  }
  if (::pipe2(m.wake, O_CLOEXEC | O_NONBLOCK) != 0) return fail(make_error(kErrListen, "emulator: cannot create wake pipe"));
  m.running = true;
  m.acceptor = std::thread([&m] { m.accept_loop(); });
  for (const auto& e : m.endpoints) m.log("listening on " + e.listener->socket_path());
  return {};
}

void EmulatorServer::stop() {
  Impl& m = *impl_;
  if (!m.running) return;
  const char byte = 1;
  while (::write(m.wake[1], &byte, 1) < 0 && errno == EINTR) {
  }
  m.acceptor.join();
  m.endpoints.clear();  // no new connections from here on
  {
    std::lock_guard lock(m.workers_mu);
    for (auto& w : m.workers) w.channel->close();
  }
  for (auto& w : m.workers) w.thread.join();
  m.workers.clear();
  ::close(m.wake[0]);
  ::close(m.wake[1]);
  m.wake[0] = m.wake[1] = -1;
  m.log("stopped");
  m.core.reset();  // releases the data folder
  m.running = false;
}

void EmulatorServer::Impl::reap_finished() {
  for (auto it = workers.begin(); it != workers.end();) {
    if (it->done.load()) {
      it->thread.join();
      it = workers.erase(it);
    } else {
      ++it;
    }
  }
}

void EmulatorServer::Impl::accept_loop() {
  std::vector<pollfd> fds;
  for (const auto& e : endpoints) fds.push_back({e.listener->fd(), POLLIN, 0});
  fds.push_back({wake[0], POLLIN, 0});
  for (;;) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      log(std::string("poll failed: ") + std::strerror(errno));
      return;
    }
    if (fds.back().revents) return;
    for (size_t i = 0; i + 1 < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      auto channel = endpoints[i].listener->accept();
      if (!channel) continue;
      std::lock_guard lock(workers_mu);
      reap_finished();
      Worker& w = workers.emplace_back();
      w.channel = std::move(channel);
      const link::Channel kind = endpoints[i].channel;
      try {
        w.thread = std::thread([this, &w, kind] {
          {
            Connection conn(*core, kind);
            serve_connection(*w.channel, conn);
          }
          w.channel->close();
          w.done.store(true);
        });
      } catch (const std::system_error&) {
        log("cannot start a connection thread; connection refused");
        workers.pop_back();
      }
    }
  }
}

Result<u32> EmulatorServer::add_account(const AccountSeed& seed) {
  Impl& m = *impl_;
  if (!m.running) return make_error(kErrNotRunning, "emulator: the server is not started");
  const std::string wire_user = utf8_to_cp1252(seed.user);
  const std::string wire_password = utf8_to_cp1252(seed.password);
  if (wire_user.empty() || wire_user.size() > link::UserRec::user.width - 1)
    return make_error(kErrAccount, "emulator: a user name has 1 to 15 characters", seed.user);
  if (utf8_to_cp1252(seed.full_name).size() > link::UserRec::full_name.width - 1)
    return make_error(kErrAccount, "emulator: a full name has at most 47 characters", seed.user);
  if (wire_password.empty() || wire_password.size() > link::UserRec::password.width - 1)
    return make_error(kErrAccount, "emulator: a password has 1 to 15 characters", seed.user);
  auto hash = state::hash_password(wire_password, m.hashing);
  if (!hash) return hash.error();

  Core& core = *m.core;
  std::lock_guard lock(core.mu);
  state::Model next = core.store().model();
  if (next.accounts.find_by_name(seed.user)) return make_error(kErrAccount, "emulator: the user name is in use", seed.user);
  const u32 id = next.counters.next_user_id++;
  const u32 rights = seed.disabled ? seed.rights | link::kRightLogonDisabled : seed.rights;
  next.accounts.by_id[id] = state::Account{id, rights, seed.user, seed.full_name, std::move(*hash), "", ""};
  if (auto ok = core.store().commit(std::move(next)); !ok) return ok.error();
  return id;
}

void EmulatorServer::set_faults(FaultPlan plan) {
  if (impl_->core) impl_->core->set_faults(plan);
  impl_->options.faults = std::move(plan);
}

}  // namespace brivon::emulator
