/*
 * Turns a command line into a list of steps and then plays them over one DDE client. run_dde_tool
 * first builds Step records, either from the send shorthand, whose options become SendFax pokes,
 * or from the request, poke, execute and topics actions. Nothing is sent until the whole line has
 * been understood, so a usage error leaves the fax monitor untouched. The steps then run in order,
 * and the first one that fails or is not processed ends the run with an exit code that tells the
 * two apart; steps already carried out are not undone here.
 */
#include "dde_tool.h"

#include <filesystem>
#include <ostream>
#include <vector>

#include "brivon/base/command_line.h"
#include "brivon/dde/client.h"

namespace brivon::dde {

namespace {

constexpr const char* kUsage =
    "Usage: brivon-dde [--socket PATH] [--service NAME] [--topic TOPIC] ACTION...\n"
    "       brivon-dde [--socket PATH] send --to NUMBER [RECIPIENT...] [--cover NAME [--font FILE]]\n"
    "                  [--resolution high|low] [--attach FILE]... [--hold]\n"
    "\n"
    "Talks to the fax monitor's DDE service (service \"Brivon\", topic \"TRANSMIT\" unless given).\n"
    "Actions, run in order on one conversation:\n"
    "  request ITEM        print the answer to a request\n"
    "  poke ITEM DATA      poke text data (e.g. poke SendFax 'recipient(\"5550123\")')\n"
    "  execute COMMAND     execute a command (SendNow, Cancel)\n"
    "  topics              list the service's topics (a wildcard connection)\n"
    "\n"
    "send addresses the shared job and executes SendNow; with --hold the job waits for the next\n"
    "document printed to the fax printer instead. Recipient options (each --to starts a recipient):\n"
    "  --to NUMBER --name NAME --company COMPANY --subject TEXT --time H:M --date M/D/Y\n"
    "  --keywords TEXT --billing CODE\n"
    "\n"
    "Exit status: 0 done, 1 the fax monitor did not process a step, 2 usage, 69 no fax monitor\n"
    "answers on the socket (default $XDG_RUNTIME_DIR/brivon/dde.socket, or $BRIVON_DDE_SOCKET).\n";

// The values double as indexes into kOptions, since a parsed option is cast straight to Opt, so
// both lists must keep the same order. The first eleven also index kField in run_dde_tool.
enum Opt { kSocket, kService, kTopic, kTo, kName, kCompany, kSubject, kTime, kDate, kKeywords, kBilling,
           kCover, kFont, kResolution, kAttach, kHold, kHelp };
// The last member tells whether the option takes a value; only hold and help do not.
constexpr CommandLineOption kOptions[] = {
    {"socket", 0, true},   {"service", 0, true}, {"topic", 0, true},    {"to", 0, true},
    {"name", 0, true},     {"company", 0, true}, {"subject", 0, true},  {"time", 0, true},
    {"date", 0, true},     {"keywords", 0, true}, {"billing", 0, true}, {"cover", 0, true},
    {"font", 0, true},     {"resolution", 0, true}, {"attach", 0, true}, {"hold", 0, false},
    {"help", 'h', false},
};

int code(ToolExit e) { return static_cast<int>(e); }

// Returns the exit code so that a caller can give the reason and leave in one return statement.
int usage(std::ostream& err, const std::string& why) {
  err << "brivon-dde: " << why << "\nTry 'brivon-dde --help'.\n";
  return code(ToolExit::Usage);
}

// One quoted argument list: ("a","b",...). Values holding a double quote cannot be quoted.
bool command_text(const char* name, const std::vector<std::string>& values, std::string& text) {
  // The values 5550123 and an empty string under the name recipient give recipient("5550123","").
  // An empty value keeps its quotes, which holds later arguments in their positions. On false,
  // text has only the part before the offending value.
  text = std::string(name) + "(";
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].find('"') != std::string::npos) return false;
    text += (i ? ",\"" : "\"") + values[i] + "\"";
  }
  text += ")";
  return true;
}

// One action to play. item is the DDE item for a request or poke but the command itself for
// execute; data is filled only for a poke, and topics uses neither.
struct Step {
  enum What { Request, Poke, Execute, Topics } what;
  std::string item;
  std::string data;
};

}  // namespace

int run_dde_tool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  auto line = parse_command_line(kOptions, args);
  if (!line) return usage(err, line.error().message + std::string(": ") + line.error().detail);

  std::string socket = default_socket_path();
  std::string service(kServiceName);
  std::string topic(kTopicTransmit);
  std::vector<std::vector<std::string>> recipients;  // each in the poke's argument order
  std::optional<std::string> cover, font, resolution;
  std::vector<std::string> attachments;
  bool hold = false, addressed = false;
  for (const GivenOption& g : line->options) {
    // Recipient fields in the order of the "recipient" command's arguments.
    static constexpr int kField[] = {-1, -1, -1, 0, 3, 4, 5, 1, 2, 6, 7};
    switch (Opt(g.option)) {
      case kSocket: socket = g.value; break;
      case kService: service = g.value; break;
      case kTopic: topic = g.value; break;
      // Opens a new recipient with the number as argument 0; the field options after it fill this
      // recipient until the next --to.
      case kTo: recipients.push_back({g.value}); addressed = true; break;
      case kName: case kCompany: case kSubject: case kTime: case kDate: case kKeywords: case kBilling: {
        if (recipients.empty()) return usage(err, g.typed + " belongs to a recipient: give --to first");
        auto& r = recipients.back();
        // Skipped arguments become empty strings: --to 5550123 --company Acme gives index 4, so
        // the list grows to five entries with 1 to 3 empty. A field given twice keeps the later
        // value.
        const size_t at = size_t(kField[g.option]);
        if (r.size() <= at) r.resize(at + 1);
        r[at] = g.value;
        break;
      }
      case kCover: cover = g.value; addressed = true; break;
      case kFont: font = g.value; break;
      case kResolution: resolution = g.value; addressed = true; break;
      case kAttach: attachments.push_back(g.value); addressed = true; break;
      case kHold: hold = true; break;
      // Help leaves the loop at once, so a --name without a --to ahead of it is still a usage
      // error, while later options are not looked at.
      case kHelp: out << kUsage; return code(ToolExit::Ok);
    }
  }
  // Checked after the loop so that --font may stand before or after --cover.
  if (font && !cover) return usage(err, "--font goes with --cover");

  std::vector<Step> steps;
  const auto& ops = line->operands;
  const bool send = !ops.empty() && ops[0] == "send";
  if (send) {
    if (ops.size() > 1) return usage(err, "send takes options only: " + ops[1]);
    if (recipients.empty()) return usage(err, "send needs a recipient (--to NUMBER)");
    // Replaces a --topic given with send; --service still counts.
    topic = std::string(kTopicTransmit);
    std::string text;
    // Each recipient is a poke of its own, in the order of the --to options and ahead of the cover
    // page, resolution and attachments.
    for (const auto& r : recipients) {
      if (!command_text("recipient", r, text)) return usage(err, "a value holds a double quote: " + text);
      steps.push_back({Step::Poke, std::string(kItemSendFax), text});
    }
    if (cover) {
      std::vector<std::string> v{*cover};
      if (font) v.push_back(*font);
      if (!command_text("setcoverpage", v, text)) return usage(err, "the cover page name holds a double quote");
      steps.push_back({Step::Poke, std::string(kItemSendFax), text});
    }
    if (resolution) {
      command_text("resolution", {*resolution}, text);
      steps.push_back({Step::Poke, std::string(kItemSendFax), text});
    }
    for (const std::string& given : attachments) {
      // The fax monitor runs elsewhere: a path relative to this command's folder means nothing there.
      std::error_code ec;
      const std::string a = std::filesystem::absolute(given, ec).string();
      if (!command_text("attach", {a}, text)) return usage(err, "a file name holds a double quote: " + a);
      steps.push_back({Step::Poke, std::string(kItemSendFax), text});
    }
    // Must stay last, because the pokes before it fill the job that it sends.
    if (!hold) steps.push_back({Step::Execute, "SendNow", {}});
  } else {
    // Without this check these options would be dropped silently. Name, subject and the other
    // recipient fields set no flag themselves, as they cannot get this far without a --to, which
    // does.
    if (addressed || hold) return usage(err, "recipient, cover, resolution, attach and hold options go with send");
    for (size_t i = 0; i < ops.size(); ++i) {
      // Tells whether n operands follow the action at i. For "poke SendFax X" at i = 0 the size is
      // 3, so need(2) holds, and i moves to 2 before the loop steps past it. An action short of
      // operands falls through to the usage error.
      const auto need = [&](size_t n) { return i + n < ops.size(); };
      if (ops[i] == "request" && need(1)) steps.push_back({Step::Request, ops[++i], {}});
      else if (ops[i] == "execute" && need(1)) steps.push_back({Step::Execute, ops[++i], {}});
      else if (ops[i] == "poke" && need(2)) { steps.push_back({Step::Poke, ops[i + 1], ops[i + 2]}); i += 2; }
      else if (ops[i] == "topics") steps.push_back({Step::Topics, {}, {}});
      else return usage(err, "unknown action or missing operand: " + ops[i]);
    }
    if (steps.empty()) return usage(err, "no action given");
  }

  auto client = DdeClient::open(socket);
  if (!client) {
    err << "brivon-dde: " << client.error().text() << '\n';
    return code(ToolExit::NoMonitor);
  }
  // An error during the conversation exits with the same code as a service that cannot be opened;
  // a refused step gets NotProcessed instead.
  const auto failed = [&err](const Error& e) {
    err << "brivon-dde: " << e.text() << '\n';
    return code(ToolExit::NoMonitor);
  };
  // The given service and topic are connected at the first step that needs them and kept for later
  // ones, so a run of topics alone does not ask for them.
  bool bound = false;
  for (const Step& s : steps) {
    if (s.what == Step::Topics) {
      // Empty names are the wildcard. A reply without pairs prints nothing and still counts as
      // done.
      auto pairs = client->connect("", "");
      if (!pairs) return failed(pairs.error());
      for (const auto& p : *pairs) out << p.service << '\t' << p.topic << '\n';
      continue;
    }
    if (!bound) {
      auto pairs = client->connect(service, topic);
      if (!pairs) return failed(pairs.error());
      // An empty list is a valid reply in which nothing matched, hence exit code 1 and not 69.
      if (pairs->empty()) {
        err << "brivon-dde: " << service << "|" << topic << ": no such service and topic\n";
        return code(ToolExit::NotProcessed);
      }
      bound = true;
    }
    Result<bool> done = false;
    if (s.what == Step::Request) {
      // Three outcomes: an error ends the run, a reply without a value counts as not processed,
      // and a value is printed even when it is empty.
      auto answer = client->request(s.item);
      if (!answer) return failed(answer.error());
      if (*answer) out << **answer << '\n';
      done = answer->has_value();
    } else if (s.what == Step::Poke) {
      done = client->poke(s.item, s.data);
    } else {
      done = client->execute(s.item);
    }
    // This test is for an error in the exchange, the next for a false answer inside a successful
    // one; without the second, a refused step would pass as done.
    if (!done) return failed(done.error());
    if (!*done) {
      err << "brivon-dde: " << (s.what == Step::Request ? "request " : s.what == Step::Poke ? "poke " : "execute ")
          << s.item << (s.data.empty() ? "" : " " + s.data) << ": not processed\n";
      return code(ToolExit::NotProcessed);
    }
  }
  return code(ToolExit::Ok);
}

}  // namespace brivon::dde
