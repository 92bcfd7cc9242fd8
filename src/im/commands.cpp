/*
 * Dispatches the commands that are not a run: help and version print and return 0, check runs the
 * scenario checks, tasks prints the task reference or the nearest type names, and schema prints
 * the scenario's JSON Schema. RunCommand returns no value for anything it does not handle,
 * including a command line the option parser refuses, so the caller goes on to a run or to merge.
 * The help text joins the usage with the version filled in, the option help, and the exit-status
 * and settings section.
 */
#include "im/commands.h"

#include "im/test.h"
#include "logic/options.h"

namespace im {
namespace {

// %VERSION% is a placeholder that HelpText replaces with kVersion.
constexpr const char* kUsage = R"(imtest %VERSION%: a scripted test and load driver for the test endpoint of an IM server

Usage:
  imtest [OPTIONS] SCENARIO.json          runs the scenario
  imtest check [--strict] [OPTIONS] SCENARIO.json
                                          checks the scenario without running it: every problem the run would
                                          meet before it starts, one line each; sends no request, writes nothing
  imtest tasks [NAME]                     the task types and the keys each reads, their types, defaults, meaning
  imtest schema                           the JSON Schema (draft 2020-12) of the scenario file
  imtest merge A.summary.json B.summary.json … -o OUT.summary.json [--html OUT.html] [--quiet]
                                          joins the summaries of processes that ran disjoint teams
  imtest --help | --version

Options:
)";

// Appended after the option help in HelpText.
constexpr const char* kStatusAndSettings = R"(
Exit status:
  0  every entry of every thread succeeded (check: no problem)
  1  the run started but something failed, or it was stopped
  2  nothing ran: bad command line, unreadable or invalid scenario, rejected rule, unknown task type, failed
     validation, a resource store that is corrupt, not a store, the scenario itself or used by another
     process, a log or store that cannot be written (check: a problem was found)
  3  every entry succeeded but a threshold failed

Settings (environment):
  IMTEST_NTP_SERVERS      SNTP servers of the time service, comma-separated host[:port]; "public" for the
                          built-in list; unset or empty: the service is off and nothing is sent
  IMTEST_WALLET_PASSWORD  seed and coin-address password of the temporary wallets of user creation (907135)
  IMTEST_NET_PASSWORD     their network-address and key-agreement password (qwmzrt)
  IMTEST_KDF_TARGET_MS    target duration of one slow password check hash of user creation (1)
)";

// Prints a text that ends its own last line.
void printText(std::string text) {
  // Only one trailing newline is dropped, so a text ending in a blank line keeps it.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  logic::PrintLine(text);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Searching resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again; e.g. replacing "a" by "aa" in "a" gives "aa" and stops.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::string HelpText() {
  return replaced(kUsage, "%VERSION%", kVersion) + logic::OptionsHelp() + kStatusAndSettings;
}

std::optional<int> RunCommand(const std::vector<std::string>& args) {
  logic::RunOptions options;
  if (logic::ParseRunOptions(args, options)) return std::nullopt;  // the run reports it
  if (options.help) {
    printText(HelpText());
    return 0;
  }
  if (options.version) {
    logic::PrintLine(std::string("imtest ") + kVersion);
    return 0;
  }
  // With no command word after the program name this is not a command, and the caller runs.
  if (options.args.size() < 2) return std::nullopt;
  const std::string& command = options.args[1];
  // check reads the remaining arguments itself.
  if (command == "check") return Test_cl().Check(options);
  // tasks takes at most one name, and with none the empty string is passed; more names fall
  // through to no result.
  if (command == "tasks" && options.args.size() <= 3) {
    const std::string name = options.args.size() == 3 ? options.args[2] : "";
    const Test_cl test;
    const std::string reference = test.TaskReference(name);
    // An empty reference means the name matched no task type, so the nearest names are printed and
    // the status is 2.
    if (reference.empty()) {
      const auto nearest = logic::NearestNames(name, test.TaskTypes());
      logic::PrintLine(json::encodeList("没有这个任务类型", name, "最接近的任务类型", nearest));
      return 2;
    }
    printText(reference);
    return 0;
  }
  // schema takes no further argument; `schema x` falls through to no result.
  if (command == "schema" && options.args.size() == 2) {
    printText(Test_cl().Schema());
    return 0;
  }
  return std::nullopt;
}

}  // namespace im
