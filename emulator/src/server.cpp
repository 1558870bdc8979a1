/*
 * Runs the emulator's server over one shared Core. start() checks the options, opens the data
 * folder, builds the Core, opens the pipes and then starts an acceptor thread and, unless the
 * clock is manual, a thread for the fax lines. The acceptor gives each connection a worker thread,
 * which works out the peer and serves it until the connection ends. core->mu guards the server
 * state, workers_mu the worker list and sessions_mu the forwarded sessions. stop() takes things
 * down in the order listeners, acceptor, lines, workers, core, because each later part is still
 * used by the earlier ones.
 */
#include "brivon/emulator/server.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "brivon/base/text.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/records/link.h"
#include "core.h"
#include "protocol/forwarded.h"
#include "protocol/reply_batch.h"
#include "protocol/serve.h"
#include "same_machine.h"
#include "seed_demo.h"
#include "seed_received.h"
#include "state/passwords.h"

namespace brivon::emulator {

// The threads use this object by pointer or reference, so it must outlive them; the destructor of
// EmulatorServer calls stop(), which joins them first.
struct EmulatorServer::Impl {
  struct Endpoint {
    std::unique_ptr<platform::PipeListener> listener;
    link::Channel channel;
    bool same_machine = false;
    bool forwarded = false;  // the forwarder's TCP listener: the greeting says which pipe
  };
  // A connection's thread keeps a reference to its Worker, which is why the workers live in a
  // std::list: adding or erasing others does not move an element.
  struct Worker {
    std::thread thread;
    std::unique_ptr<platform::ServerChannel> channel;
    std::atomic<bool> done{false};
  };

  EmulatorOptions options;
  PasswordHashing hashing;
  std::optional<std::string> admin_password;  // as start() found it; for seed_demo()
  std::unique_ptr<Core> core;
  std::vector<Endpoint> endpoints;
  std::thread acceptor;
  std::thread lines;     // runs the fax lines on the system clock
  bool stopping = false;  // core->mu
  std::mutex workers_mu;
  std::condition_variable workers_done;
  std::list<Worker> workers;
  bool running = false;
  std::string forward_token;
  std::string forward_token_file;
  std::mutex sessions_mu;
  // Entries are not erased, not even by stop(); identify() derives new keys from the map's size
  // and relies on this.
  std::map<std::string, PeerKey> forwarded_sessions;  // a forwarder's session -> its peer key

  void accept_loop();
  // The kind and peer of a connection; for a forwarded one, from its greeting (nullopt: refused).
  std::optional<std::pair<link::Channel, PeerKey>> identify(bool forwarded, link::Channel kind,
                                                            platform::ServerChannel& channel);
  void run_lines();
  void reap_finished();  // workers_mu held
  void log(const std::string& line) {
    if (core) core->log(line);
  }
};

// Sets a log that drops its lines; options not named here keep their defaults.
EmulatorOptions quiet_options(std::string pipe_root, std::string data_dir, std::vector<std::string> server_names,
                              std::string admin_password) {
  EmulatorOptions o;
  o.pipe_root = std::move(pipe_root);
  o.data_dir = std::move(data_dir);
  o.server_names = std::move(server_names);
  o.admin_password = std::move(admin_password);
  o.log = [](std::string_view) {};
  return o;
}

// Only stores the options. Bad values are reported by start().
EmulatorServer::EmulatorServer(EmulatorOptions options, PasswordHashing hashing) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->hashing = hashing;
}

// Destroying a std::thread that is still joinable ends the process, so the threads are joined
// here; stop() does nothing when the server is not running.
EmulatorServer::~EmulatorServer() { stop(); }

bool EmulatorServer::running() const { return impl_->running; }

std::string EmulatorServer::file_area() const { return impl_->options.data_dir + "/files"; }

// Does nothing when already running. The options and the hash cost are checked before the data
// folder is opened, and on failure `running` stays false, so start() can be called again.
Status EmulatorServer::start() {
  Impl& m = *impl_;
  if (m.running) return {};
  const EmulatorOptions& o = m.options;
  if (o.server_names.empty()) return make_error(kErrBadOption, "emulator: no server name given");
  for (const auto& name : o.server_names)
    if (auto ok = platform::check_server_name(name); !ok)
      return make_error(kErrBadOption, "emulator: bad server name", name);
  if (o.pipe_root.empty()) return make_error(kErrBadOption, "emulator: no pipe root given");
  if (o.devices < 1 || o.devices > 16) return make_error(kErrBadOption, "emulator: devices must be 1 to 16");
  if (o.speed < 1 || o.speed > 10000) return make_error(kErrBadOption, "emulator: speed must be 1 to 10000");
  if (devices::dialled_digits(o.fax_number).empty() || o.fax_number.size() > 36 || o.station_id.size() > 20)
    return make_error(kErrBadOption, "emulator: the fax number needs digits (at most 36 characters), the station id at most 20");

  // The option wins over the environment variable. With neither, the store is opened without a
  // password and decides what that means.
  std::optional<std::string> admin_password = o.admin_password;
  if (!admin_password)
    if (const char* env = std::getenv("BRIVON_ADMIN_PASSWORD")) admin_password = std::string(env);
  m.admin_password = admin_password;
  if (o.concurrent_hashes < 1 || o.concurrent_hashes > 64)
    return make_error(kErrBadOption, "emulator: concurrent hashes must be 1 to 64");
  const PasswordCost cost = state::resolve_cost(m.hashing, o.password_cost);
  if (auto ok = state::check_cost(cost); !ok) return ok;
  auto store = state::Store::open(o.data_dir, admin_password, cost);
  if (!store) return store.error();
  state::FileArea files((*store)->files_dir(), (*store)->uploads_dir());
  if (auto ok = files.prepare(); !ok) return ok;
  CoreOptions core_options;
  core_options.lines.lines = o.devices;
  core_options.lines.speed = o.speed;
  core_options.lines.fax_number = utf8_to_cp1252(o.fax_number);
  core_options.lines.station_id = utf8_to_cp1252(o.station_id.empty() ? o.fax_number : o.station_id);
  // Widened before the multiplication: 1,700,000,000 seconds become 1,700,000,000,000 ms, which
  // does not fit in 32 bits.
  if (o.manual_clock) core_options.manual_clock_ms = state::i64(*o.manual_clock) * 1000;
  core_options.password_cost = cost;
  core_options.concurrent_hashes = o.concurrent_hashes;
  core_options.trusted_spooler_uids = o.trusted_spooler_uids;
  m.core = std::make_unique<Core>(std::move(*store), std::move(files), o.log, std::move(core_options));
  m.core->set_faults(o.faults);
  Status loaded;
  {
    std::lock_guard lock(m.core->mu);
    loaded = m.core->load_tables();
    if (loaded) m.core->kick_lines();
  }
  // The core goes only once its mutex is free again.
  if (!loaded) {
    m.core.reset();
    return loaded;
  }

  // From here on the Core exists, so error exits go through this helper, which closes the pipes
  // opened so far and drops the Core.
  auto fail = [&](Error e) -> Status {
    m.endpoints.clear();
    m.core.reset();
    return e;
  };
  // Two endpoints per name, one for each channel: two server names open four pipes.
  for (const auto& name : o.server_names) {
    for (auto [path, channel] : {std::pair{platform::system_pipe_path(name), link::Channel::System},
                                 std::pair{platform::faxbios_pipe_path(name), link::Channel::Faxbios}}) {
      auto l = platform::PipeListener::listen(path, o.pipe_root);
      if (!l) return fail(make_error(kErrListen, l.error().message, l.error().detail));
      m.endpoints.push_back({std::move(*l), channel, is_same_machine_name(name)});
    }
  }
  if (o.forwarder_port) {
    auto l = platform::PipeListener::listen_loopback(*o.forwarder_port);
    if (!l) return fail(make_error(kErrListen, l.error().message, l.error().detail));
    m.forward_token_file = o.forwarder_token_file.empty() ? o.data_dir + "/forwarder.token" : o.forwarder_token_file;
    auto token = write_forward_token(m.forward_token_file);
    if (!token) return fail(token.error());
    m.forward_token = std::move(*token);
    // The channel given here is not used for a forwarded connection; identify() takes it from the
    // greeting.
    m.endpoints.push_back({std::move(*l), link::Channel::System, false, true});
  }
  // The acceptor reads `endpoints` without a lock, so the list must be complete before that thread
  // starts and stay unchanged until it is joined. Resetting `stopping` lets the lines run again
  // after an earlier stop().
  m.running = true;
  m.stopping = false;
  m.acceptor = std::thread([&m] { m.accept_loop(); });
  // A manual clock moves only in advance_clock(), which runs the lines itself, so no thread is
  // needed.
  if (!m.core->clock().manual()) m.lines = std::thread([&m] { m.run_lines(); });
  for (const auto& e : m.endpoints)
    m.log(std::string(e.forwarded ? "forwarder listening on " : "listening on ") + e.listener->socket_path());
  return {};
}

// 0 when no forwarder endpoint is open, which includes the time before start() and after stop().
u16 EmulatorServer::forwarder_port() const {
  for (const auto& e : impl_->endpoints)
    if (e.forwarded) return e.listener->tcp_port();
  return 0;
}

std::string EmulatorServer::forwarder_token_file() const { return impl_->running ? impl_->forward_token_file : ""; }

// Called on the connection's own thread, because reading the greeting of a forwarded connection
// can wait for the other side.
std::optional<std::pair<link::Channel, PeerKey>> EmulatorServer::Impl::identify(bool forwarded, link::Channel kind,
                                                                                platform::ServerChannel& channel) {
  if (!forwarded) {
    const auto credentials = channel.peer();
    // Process id 0 stands for a peer without credentials; the test hook is given this value and
    // may replace it.
    pid_t pid = credentials ? credentials->pid : 0;
    if (options.peer_pid_for_tests) pid = options.peer_pid_for_tests(pid);
    return std::pair{kind, local_peer(pid)};
  }
  auto pipe = read_forward_line(channel, forward_token);
  if (!pipe) {
    log("forwarded connection refused: " + pipe.error().text());
    return std::nullopt;
  }
  std::lock_guard lock(sessions_mu);
  // Connections of one session share a key. The first session gets kForwardedPeer | 1, the next
  // one kForwardedPeer | 2; when the first session connects again, try_emplace leaves its entry
  // alone and its old key is returned.
  auto [it, fresh] = forwarded_sessions.try_emplace(pipe->session, kForwardedPeer | (forwarded_sessions.size() + 1));
  return std::pair{pipe->channel, it->second};
}

void EmulatorServer::stop() {
  Impl& m = *impl_;
  if (!m.running) return;
  // Makes accept_any() report kErrShutDown, the one result that ends accept_loop(); without it the
  // join below would not return.
  for (auto& e : m.endpoints) e.listener->shutdown();
  m.acceptor.join();
  if (m.lines.joinable()) {
    {
      // Set under the mutex that run_lines() holds between testing `stopping` and waiting, so the
      // notification cannot fall between the two and be lost.
      std::lock_guard lock(m.core->mu);
      m.stopping = true;
    }
    m.core->lines_wake.notify_all();
    m.lines.join();
  }
  m.endpoints.clear();  // no new connections from here on
  {
    std::lock_guard lock(m.workers_mu);
    // Closing the channels ends the workers' waits for further requests, so that they can be
    // joined.
    for (auto& w : m.workers) w.channel->close();
  }
  // Joined without workers_mu, since a worker takes that mutex to set `done` and would otherwise
  // deadlock with this loop. The list is stable here: the acceptor, which adds and reaps workers,
  // has already ended.
  for (auto& w : m.workers) w.thread.join();
  m.workers.clear();
  m.log("stopped");
  // Must come after the joins, because connections use the Core to their end, and after the last
  // log line, which goes through it.
  m.core.reset();  // releases the data folder
  m.running = false;
}

// Joining while holding workers_mu cannot deadlock: `done` is set under that mutex, so a worker
// seen as done has released it and does not take it again.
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

// Runs what is due, then sleeps until the next event or until lines_wake is notified. Both waits
// release core->mu, so requests can work meanwhile. If the next event is 250 ms away it waits 250
// ms; if the time has already passed it waits 1 ms rather than spin.
void EmulatorServer::Impl::run_lines() {
  std::unique_lock lock(core->mu);
  while (!stopping) {
    const state::i64 now = core->clock().now_ms();
    const state::i64 next = core->lines().run_until(now);
    if (next == devices::LineSimulator::kNever) {
      core->lines_wake.wait(lock);
    } else {
      core->lines_wake.wait_for(lock, std::chrono::milliseconds(std::max<state::i64>(1, next - now)));
    }
  }
}

void EmulatorServer::Impl::accept_loop() {
  // Built in the order of `endpoints`, so the listener index that accept_any() returns also picks
  // the endpoint.
  std::vector<platform::PipeListener*> listeners;
  for (const auto& e : endpoints) listeners.push_back(e.listener.get());
  for (;;) {
    auto accepted = platform::PipeListener::accept_any(listeners);
    if (!accepted) {
      if (accepted.error().code == platform::kErrShutDown) return;
      // Out of descriptors and the like: the waiting client stays queued; try again shortly.
      log("accept failed: " + accepted.error().text());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    auto channel = std::move(accepted->channel);
    // Numbered in accept order; the peer pairs a faxbios connection with its system connection
    // later (Core::account_for). A forwarded one says its pipe and session first, on its own thread.
    const bool forwarded = endpoints[accepted->listener].forwarded;
    // These values are copied out of the endpoint because stop() clears the endpoints while
    // workers may still be running.
    const link::Channel kind = endpoints[accepted->listener].channel;
    const bool same_machine = endpoints[accepted->listener].same_machine;
    const u64 number = core->new_link_id();
    std::lock_guard lock(workers_mu);
    reap_finished();
    Worker& w = workers.emplace_back();
    // Stored before the thread starts, as the thread uses it at once.
    w.channel = std::move(channel);
    try {
      w.thread = std::thread([this, &w, forwarded, kind, number, same_machine] {
        if (const auto who = identify(forwarded, kind, *w.channel)) {
          Connection conn(*core, who->first, number, who->second);
          // For a forwarded connection the socket's peer is the forwarder, not the client, so no
          // user id is taken from it.
          if (!forwarded)
            if (const auto credentials = w.channel->peer()) conn.peer_uid = credentials->uid;
          conn.same_machine = same_machine;
          ReplyBatch replies(*w.channel);
          serve_connection(replies, conn);
        }
        w.channel->close();
        {
          // Setting `done` under workers_mu keeps wait_for_connections() from missing the
          // notification between its count and its wait.
          std::lock_guard done_lock(workers_mu);
          w.done.store(true);
        }
        workers_done.notify_all();
      });
    } catch (const std::system_error&) {
      log("cannot start a connection thread; connection refused");
      // An entry without a thread must not stay: it would count as an open connection for good,
      // and stop() would throw when joining it.
      workers.pop_back();
    }
  }
}

// Lengths are measured after conversion to Windows-1252, as the fixed fields hold wire bytes: "é"
// counts as one byte, not the two of UTF-8. One byte of each field stays free, so a name of 15
// bytes passes and one of 16 is refused.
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
  // Hashing is slow by design, so it is done before core.mu is taken and does not hold up other
  // requests.
  auto hash = m.core->passwords().hash(wire_password);
  if (!hash) return hash.error();

  Core& core = *m.core;
  std::lock_guard lock(core.mu);
  // The change is made on a copy of the model. If the name is in use or the commit fails, the copy
  // is dropped, and the used-up id with it.
  state::Model next = core.store().model();
  if (next.accounts.find_by_name(seed.user)) return make_error(kErrAccount, "emulator: the user name is in use", seed.user);
  const u32 id = next.counters.next_user_id++;
  const u32 rights = seed.disabled ? seed.rights | link::kRightLogonDisabled : seed.rights;
  next.accounts.by_id[id] = state::Account{id, rights, seed.user, seed.full_name, std::move(*hash), "", ""};
  if (auto ok = core.store().commit(std::move(next)); !ok) return ok.error();
  return id;
}

// Ignored without a core, with the system clock or for a negative step. The lines are run up to
// the new time before it returns, so the caller sees the effects of what fell due.
void EmulatorServer::advance_clock(std::chrono::milliseconds by) {
  Impl& m = *impl_;
  if (!m.core || !m.core->clock().manual() || by.count() < 0) return;
  std::lock_guard lock(m.core->mu);
  m.core->clock().advance(by.count());
  m.core->lines().run_until(m.core->clock().now_ms());
}

// True once at most `n` connections are open, false on timeout. Finished workers may still be in
// the list but count as 0: with three workers, one of them done, n = 2 succeeds at once and n = 0
// waits for the other two.
bool EmulatorServer::wait_for_connections(size_t n, std::chrono::milliseconds timeout) {
  Impl& m = *impl_;
  std::unique_lock lock(m.workers_mu);
  return m.workers_done.wait_for(lock, timeout, [&] {
    size_t open = 0;
    for (const auto& w : m.workers) open += w.done.load() ? 0 : 1;
    return open <= n;
  });
}

unsigned EmulatorServer::clock_seconds() const {
  Impl& m = *impl_;
  if (!m.core) return 0;
  std::lock_guard lock(m.core->mu);
  return m.core->clock().now_seconds();
}

Result<u16> EmulatorServer::add_received_fax(const ReceivedFaxSeed& seed) {
  if (!impl_->running) return make_error(kErrNotRunning, "emulator: the server is not started");
  return seed_received_fax(*impl_->core, seed);
}

Status EmulatorServer::seed_demo() {
  Impl& m = *impl_;
  if (!m.running) return make_error(kErrNotRunning, "emulator: the server is not started");
  // Qualified, because the member of the same name hides the free function here.
  return brivon::emulator::seed_demo(*m.core, m.admin_password.value_or(""));
}

void EmulatorServer::set_faults(FaultPlan plan) {
  if (impl_->core) impl_->core->set_faults(plan);
  // Kept in the options as well, so that the next start() hands the plan to its new Core. The move
  // comes last because the running core is given the plan first.
  impl_->options.faults = std::move(plan);
}

}  // namespace brivon::emulator
