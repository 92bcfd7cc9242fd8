// The run's command line: options before or after the scenario, their
// values, and the errors that stop a run before it starts.
#include <gtest/gtest.h>

#include "logic/options.h"

namespace {

using logic::ParseRunOptions;
using logic::RunOptions;

// Without options, ParseRunOptions returns no error and leaves args exactly as given, program name
// at index 0 included.
TEST(RunOptions, WithoutOptionsTheArgumentsStayAsTheyAre) {
  RunOptions options;
  ASSERT_FALSE(ParseRunOptions({"imtest", "a.json", "b.json"}, options));
  EXPECT_EQ(options.args, (std::vector<std::string>{"imtest", "a.json", "b.json"}));
  EXPECT_FALSE(options.startTeam);
  EXPECT_FALSE(options.store);
  EXPECT_EQ(options.metrics, "");
  EXPECT_FALSE(options.quiet);
  EXPECT_EQ(options.runId, "") << "made at the start";
  // The linger defaults to five seconds when --metrics-linger is absent.
  EXPECT_EQ(options.metricsLinger, std::chrono::seconds(5));
}

TEST(RunOptions, EveryOptionInBothFormsAndAnyPosition) {
  RunOptions options;
  // Options come as '--name value' or '--name=value', before or after the scenario, and each is
  // taken out of args, leaving only the program name and the positionals.
  ASSERT_FALSE(ParseRunOptions({"imtest", "--start-team", "20", "s.json", "--store=x/store.json", "--quiet",
                                "--metrics", "127.0.0.1:0", "--run-id=load-2024.03_a", "--metrics-linger", "1.5m",
                                "--duration", "15m", "--ramp-up=2.5", "--threshold", "p99<200",
                                "--threshold=Ping:rate>10", "--loops", "3"},
                               options));
  EXPECT_EQ(options.loops, 3);
  EXPECT_EQ(options.runId, "load-2024.03_a");
  // 1.5m is one and a half minutes, 90 seconds.
  EXPECT_EQ(options.metricsLinger, std::chrono::seconds(90));
  EXPECT_EQ(options.args, (std::vector<std::string>{"imtest", "s.json"}));
  EXPECT_EQ(options.startTeam, 20);
  EXPECT_EQ(options.store, "x/store.json");
  EXPECT_EQ(options.metrics, "127.0.0.1:0");
  EXPECT_TRUE(options.quiet);
  EXPECT_EQ(options.duration, std::chrono::minutes(15));
  // A bare number is seconds, so 2.5 becomes 2500 ms.
  EXPECT_EQ(options.rampUp, std::chrono::milliseconds(2500));
  // Repeated --threshold values accumulate in the order given.
  EXPECT_EQ(options.thresholds, (std::vector<std::string>{"p99<200", "Ping:rate>10"}));

  // After "--" a name that starts with dashes is the scenario.
  ASSERT_FALSE(ParseRunOptions({"imtest", "--", "--quiet"}, options));
  EXPECT_EQ(options.args, (std::vector<std::string>{"imtest", "--quiet"}));
  // The same options object is reused, yet quiet, set by the previous call, is false again, so
  // each parse starts from the defaults.
  EXPECT_FALSE(options.quiet);
}

TEST(RunOptions, BadOptionsAreNamed) {
  // Each case pairs arguments with the exact error expected. Overflowing numbers, a port past
  // 65535, an unbracketed IPv6 host, a value given to a flag and durations that are negative or
  // contain a space are all refused.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"imtest", "--start-team"}, "--start-team needs a value"},
      {{"imtest", "--start-team", "-1", "s.json"}, "--start-team needs a team number of 0 or more, not \"-1\""},
      {{"imtest", "--start-team=1x", "s.json"}, "--start-team needs a team number of 0 or more, not \"1x\""},
      {{"imtest", "--start-team=99999999999999999999", "s.json"},
       "--start-team needs a team number of 0 or more, not \"99999999999999999999\""},
      {{"imtest", "--store=", "s.json"}, "--store needs a file name"},
      {{"imtest", "--metrics", "localhost", "s.json"}, "--metrics needs HOST:PORT, not \"localhost\""},
      {{"imtest", "--metrics", "127.0.0.1:70000", "s.json"}, "--metrics needs HOST:PORT, not \"127.0.0.1:70000\""},
      {{"imtest", "--metrics", "::1:80", "s.json"}, "--metrics needs HOST:PORT, not \"::1:80\""},
      {{"imtest", "--quiet=yes", "s.json"}, "unknown option --quiet=yes"},
      {{"imtest", "--run-id=", "s.json"}, "--run-id needs 1 to 64 letters, digits, '.', '_' or '-', not \"\""},
      {{"imtest", "--run-id", "a b", "s.json"}, "--run-id needs 1 to 64 letters, digits, '.', '_' or '-', not \"a b\""},
      {{"imtest", "--run-id", std::string(65, 'a'), "s.json"},
       "--run-id needs 1 to 64 letters, digits, '.', '_' or '-', not \"" + std::string(65, 'a') + "\""},
      {{"imtest", "--metrics-linger", "-1", "s.json"}, "--metrics-linger needs a duration (90, 90s, 15m, 2h), not \"-1\""},
      {{"imtest", "--metrics-linger", "5 s", "s.json"},
       "--metrics-linger needs a duration (90, 90s, 15m, 2h), not \"5 s\""},
      {{"imtest", "--verbose", "s.json"}, "unknown option --verbose"},
      {{"imtest", "--loops", "0", "s.json"}, "--loops needs a number of loops from 1 to 1024, not \"0\""},
      {{"imtest", "--loops=2k", "s.json"}, "--loops needs a number of loops from 1 to 1024, not \"2k\""},
      {{"imtest", "--duration", "0", "s.json"}, "--duration needs a duration above 0 (seconds, or 90s, 15m, 2h), not \"0\""},
      {{"imtest", "--ramp-up=soon", "s.json"}, "--ramp-up needs a duration (seconds, or 90s, 15m, 2h), not \"soon\""},
      {{"imtest", "--threshold"}, "--threshold needs a value"},
  };
  for (const auto& c : cases) {
    RunOptions options;
    // A failed parse returns the message instead of an empty result; each message names the option
    // and quotes the value it refused.
    const auto err = ParseRunOptions(c.args, options);
    ASSERT_TRUE(err) << c.error;
    EXPECT_EQ(*err, c.error);
  }
  RunOptions options;
  // A bracketed IPv6 host with its port is accepted, unlike the bare ::1:80 above.
  EXPECT_FALSE(ParseRunOptions({"imtest", "--metrics", "[::1]:9100", "s.json"}, options));
}

TEST(RunOptions, FlagsAndTheOutDirectory) {
  RunOptions options;
  // A word such as check is positional and stays in args, while --strict and --out=runs/7 are
  // removed.
  ASSERT_FALSE(ParseRunOptions({"imtest", "check", "--strict", "--out=runs/7", "s.json"}, options));
  EXPECT_EQ(options.args, (std::vector<std::string>{"imtest", "check", "s.json"}));
  EXPECT_TRUE(options.strict);
  EXPECT_EQ(options.out, "runs/7");
  ASSERT_FALSE(ParseRunOptions({"imtest", "--help"}, options));
  EXPECT_TRUE(options.help);
  ASSERT_FALSE(ParseRunOptions({"imtest", "--version"}, options));
  EXPECT_TRUE(options.version);
  // An empty --out value is refused, and --help with a value is not the help flag at all.
  EXPECT_EQ(ParseRunOptions({"imtest", "--out=", "s.json"}, options), "--out needs a directory");
  EXPECT_EQ(ParseRunOptions({"imtest", "--help=1"}, options), "unknown option --help=1");
}

// The help lists every option of the table, with its value and its text.
TEST(RunOptions, HelpListsEveryOptionOfTheTable) {
  const std::string help = logic::OptionsHelp();
  for (const auto& option : logic::Options()) {
    // Each table row prints as its name, then its value placeholder if it takes one. The search
    // adds the two-space indent and a trailing space so it matches the whole usage, not part of a
    // longer one.
    const std::string usage = std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value));
    EXPECT_NE(help.find("  " + usage + " "), std::string::npos) << usage;
    EXPECT_NE(help.find(std::string(option.help)), std::string::npos) << option.name;
  }
  // These names are also looked up directly, so dropping one from the table fails here even if the
  // loop above passes.
  for (const char* name : {"--duration", "--ramp-up", "--threshold", "--run-id", "--metrics-linger", "--out"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}

}  // namespace
