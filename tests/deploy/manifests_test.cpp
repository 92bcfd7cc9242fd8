// The Kubernetes manifests of deploy/kubernetes: the Job, its ConfigMap and
// its results volume agree with each other and with the scenario, and the
// pod's command, run by a real shell for a few indexes, gives each index its
// own teams, folder and store.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpers/process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

const fs::path kFolder = fs::path(IMTEST_SOURCE_DIR) / "deploy" / "kubernetes";

struct Manifest {
  std::string file;
  YAML::Node doc;
};

// Every document of every .yaml file of the folder.
std::vector<Manifest> AllManifests() {
  std::vector<Manifest> all;
  for (const auto& entry : fs::directory_iterator(kFolder))
    if (entry.path().extension() == ".yaml")
      for (const auto& doc : YAML::LoadAllFromFile(entry.path().string()))
        all.push_back({entry.path().filename().string(), doc});
  return all;
}

// The one manifest of `kind`.
YAML::Node OneOf(const std::string& kind) {
  std::vector<YAML::Node> found;
  for (const auto& m : AllManifests())
    if (m.doc["kind"] && m.doc["kind"].as<std::string>() == kind) found.push_back(m.doc);
  if (found.size() != 1) throw std::runtime_error(std::to_string(found.size()) + " manifests of kind " + kind);
  return found[0];
}

// The pod spec of a Pod or of a Job's pods; null for other kinds.
YAML::Node PodSpecOf(const YAML::Node& doc) {
  const auto kind = doc["kind"].as<std::string>();
  if (kind == "Pod") return doc["spec"];
  if (kind == "Job") return doc["spec"]["template"]["spec"];
  return YAML::Node();
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class Manifests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pod["containers"].IsSequence());
    ASSERT_EQ(pod["containers"].size(), 1u);
    ASSERT_TRUE(pod["volumes"].IsSequence());
  }

  // The volume of the pod that has `kind` (configMap, persistentVolumeClaim).
  YAML::Node VolumeOf(const std::string& kind) const {
    for (const auto& v : pod["volumes"])
      if (v[kind]) return v;
    ADD_FAILURE() << "no " << kind << " volume";
    return {};
  }
  // The path where the container mounts the volume called `name`.
  std::string MountPathOf(const std::string& name) const {
    for (const auto& m : container["volumeMounts"])
      if (m["name"].as<std::string>() == name) return m["mountPath"].as<std::string>();
    ADD_FAILURE() << "volume " << name << " is not mounted";
    return {};
  }
  // The container's literal environment.
  std::map<std::string, std::string> Env() const {
    std::map<std::string, std::string> env;
    for (const auto& e : container["env"])
      if (e["value"]) env[e["name"].as<std::string>()] = e["value"].as<std::string>();
    return env;
  }
  // The shell text the container runs: command and args joined must be
  // `sh -c TEXT`.
  std::string Script() const {
    std::vector<std::string> argv;
    for (const char* part : {"command", "args"})
      for (const auto& a : container[part]) argv.push_back(a.as<std::string>());
    EXPECT_EQ(argv.size(), 3u);
    if (argv.size() != 3 || argv[0] != "sh" || argv[1] != "-c") {
      ADD_FAILURE() << "the container does not run `sh -c SCRIPT`";
      return {};
    }
    return argv[2];
  }
  std::string ScenarioKey() const {
    const auto data = configMap["data"];
    EXPECT_TRUE(data.IsMap());
    EXPECT_EQ(data.size(), 1u) << "the ConfigMap holds the scenario only";
    return data.begin()->first.as<std::string>();
  }

  YAML::Node job = OneOf("Job");
  YAML::Node configMap = OneOf("ConfigMap");
  YAML::Node pvc = OneOf("PersistentVolumeClaim");
  YAML::Node pod = PodSpecOf(job);
  YAML::Node container = pod["containers"][0];
};

TEST_F(Manifests, JobIsAnIndexedJobOfParallelPodsThatAreNotRestarted) {
  EXPECT_EQ(job["apiVersion"].as<std::string>(), "batch/v1");
  EXPECT_EQ(job["kind"].as<std::string>(), "Job");
  const auto spec = job["spec"];
  EXPECT_EQ(spec["completionMode"].as<std::string>(), "Indexed");
  EXPECT_GT(spec["completions"].as<int>(), 1);
  EXPECT_EQ(spec["parallelism"].as<int>(), spec["completions"].as<int>());
  // A pod run again would run its teams a second time.
  EXPECT_EQ(pod["restartPolicy"].as<std::string>(), "Never");
  EXPECT_EQ(spec["backoffLimit"].as<int>(), 0);
}

TEST_F(Manifests, EveryPodsVolumesResolveToTheConfigMapAndTheClaim) {
  EXPECT_EQ(configMap["apiVersion"].as<std::string>(), "v1");
  EXPECT_EQ(pvc["apiVersion"].as<std::string>(), "v1");
  const auto configMapName = configMap["metadata"]["name"].as<std::string>();
  const auto claimName = pvc["metadata"]["name"].as<std::string>();
  int pods = 0;
  for (const auto& [file, doc] : AllManifests()) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(doc["apiVersion"] && doc["kind"] && doc["metadata"]["name"]);
    const auto spec = PodSpecOf(doc);
    if (!spec) continue;
    ++pods;
    std::map<std::string, YAML::Node> volumes;
    for (const auto& v : spec["volumes"]) {
      volumes.emplace(v["name"].as<std::string>(), static_cast<const YAML::Node&>(v));
      if (v["configMap"]) {
        EXPECT_EQ(v["configMap"]["name"].as<std::string>(), configMapName);
      }
      if (v["persistentVolumeClaim"]) {
        EXPECT_EQ(v["persistentVolumeClaim"]["claimName"].as<std::string>(), claimName);
      }
    }
    for (const auto& c : spec["containers"]) {
      for (const auto& m : c["volumeMounts"]) {
        const auto name = m["name"].as<std::string>();
        ASSERT_TRUE(volumes.contains(name)) << "mount " << name << " names no volume";
        // The scenario is only read; the results are written.
        const bool readOnly = m["readOnly"] && m["readOnly"].as<bool>();
        if (volumes.at(name)["configMap"]) {
          EXPECT_TRUE(readOnly) << name;
        }
        if (volumes.at(name)["persistentVolumeClaim"]) {
          EXPECT_FALSE(readOnly) << name;
        }
      }
    }
  }
  EXPECT_GE(pods, 1);
}

TEST_F(Manifests, ScenarioParsesAndNoTeamCountIsKeptBesideIt) {
  const auto key = ScenarioKey();
  const auto scenario = nlohmann::json::parse(configMap["data"][key].as<std::string>());
  const auto& rule = scenario.at("规则");
  EXPECT_GE(rule.at("组数量").get<int>(), 1);
  EXPECT_FALSE(Env().contains("TEAMS")) << "the pod reads \"组数量\" from the scenario";
  // Taken in each pod's own folder, so the pods keep their logs apart.
  EXPECT_FALSE(fs::path(rule.at("日志目录").get<std::string>()).is_absolute());
  EXPECT_FALSE(scenario.at("配置").at("资源库").get<std::string>().empty());
}

TEST_F(Manifests, CommandRunsTheConfigMapsScenarioOnTheIndexsTeams) {
  const auto script = Script();
  EXPECT_NE(script.find("JOB_COMPLETION_INDEX"), std::string::npos);
  EXPECT_NE(script.find("--start-team"), std::string::npos);
  EXPECT_NE(script.find("--store"), std::string::npos);
  const auto scenarioPath = MountPathOf(VolumeOf("configMap")["name"].as<std::string>()) + "/" + ScenarioKey();
  EXPECT_NE(script.find(scenarioPath), std::string::npos) << "the command does not run " << scenarioPath;
}

// Every pod meets the "restricted" Pod Security Standard: a non-root user,
// the runtime's seccomp profile, no privilege escalation, no capabilities.
TEST_F(Manifests, EveryPodIsRestricted) {
  int pods = 0;
  for (const auto& [file, doc] : AllManifests()) {
    const auto spec = PodSpecOf(doc);
    if (!spec || spec.IsNull()) continue;
    SCOPED_TRACE(file);
    ++pods;
    const auto security = spec["securityContext"];
    ASSERT_TRUE(security.IsMap());
    EXPECT_TRUE(security["runAsNonRoot"].as<bool>());
    EXPECT_GT(security["runAsUser"].as<int>(), 0);
    EXPECT_EQ(security["seccompProfile"]["type"].as<std::string>(), "RuntimeDefault");
    EXPECT_FALSE(spec["hostNetwork"] || spec["hostPID"] || spec["hostIPC"]);
    for (const auto& c : spec["containers"]) {
      const auto own = c["securityContext"];
      ASSERT_TRUE(own.IsMap()) << c["name"].as<std::string>();
      EXPECT_FALSE(own["allowPrivilegeEscalation"].as<bool>());
      ASSERT_TRUE(own["capabilities"]["drop"].IsSequence());
      EXPECT_EQ(own["capabilities"]["drop"].size(), 1u);
      EXPECT_EQ(own["capabilities"]["drop"][0].as<std::string>(), "ALL");
      EXPECT_FALSE(own["capabilities"]["add"]);
      EXPECT_FALSE(own["privileged"] && own["privileged"].as<bool>());
      EXPECT_FALSE(own["runAsUser"] && own["runAsUser"].as<int>() == 0);
    }
  }
  EXPECT_EQ(pods, 2);
}

std::vector<std::string> LinesOf(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The image: a build stage, and a last stage that takes only the built
// programs from it and runs them as the pods' non-root user; the context
// leaves local stores, logs, wallets and build folders out.
TEST(Image, LastStageHoldsTheProgramsAndRunsAsTheNonRootUser) {
  std::vector<std::vector<std::string>> stages;
  for (const std::string& line : LinesOf(kFolder / "Dockerfile")) {
    if (line.rfind("FROM ", 0) == 0) stages.emplace_back();
    if (!stages.empty() && !line.empty() && line[0] != '#') stages.back().push_back(line);
  }
  ASSERT_GE(stages.size(), 2u);
  const auto& last = stages.back();
  const auto has = [&last](const std::string& part) {
    return std::any_of(last.begin(), last.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("-slim")) << "a small base";
  EXPECT_TRUE(has("COPY --from=build /out/bin/"));
  EXPECT_FALSE(has("COPY . ")) << "the sources stay in the build stage";
  EXPECT_FALSE(has("scripts/setup") || has("build-essential") || has("-dev")) << "no toolchain";
  EXPECT_TRUE(has("USER 1000:1000")) << "the pods' runAsUser, numeric so runAsNonRoot can check it";

  const auto ignored = LinesOf(fs::path(IMTEST_SOURCE_DIR) / ".dockerignore");
  for (const char* pattern : {".git", "build", "build-*", "shard-*", "**/*.log", "**/log", "**/wallet_*.bin",
                              "**/store*.json", "**/*.summary.json", "**/*.db"})
    EXPECT_NE(std::find(ignored.begin(), ignored.end(), pattern), ignored.end()) << pattern;
}

// The pod's command under a real shell, with the mounts moved into a
// temporary folder and imtest replaced by a stub that records where and how
// it was called.
TEST_F(Manifests, EachIndexRunsItsOwnTeamsInItsOwnFolderOnTheResultsVolume) {
  TempDir dir;
  const auto scenarioMount = MountPathOf(VolumeOf("configMap")["name"].as<std::string>());
  const auto resultsMount = MountPathOf(VolumeOf("persistentVolumeClaim")["name"].as<std::string>());
  ASSERT_FALSE(scenarioMount.empty());
  ASSERT_FALSE(resultsMount.empty());
  const auto root = dir.File("root");
  fs::create_directories(root + scenarioMount);
  fs::create_directories(root + resultsMount);
  const auto key = ScenarioKey();
  const std::string scenarioText = configMap["data"][key].as<std::string>();
  const std::string scenarioFile = root + scenarioMount + "/" + key;
  auto script = Script();
  for (const auto& mount : {scenarioMount, resultsMount}) script = ReplaceAll(script, mount + "/", root + mount + "/");

  fs::create_directories(dir.File("bin"));
  dir.Write("bin/imtest", "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } >\"$STUB_OUT\"\n");
  fs::permissions(dir.File("bin/imtest"), fs::perms::owner_all);

  const auto env = Env();
  // Runs the pod's command for `index`; its exit status, and the stub's
  // working folder and arguments when it was called.
  const auto runPod = [&](int index, std::string& cwd, std::vector<std::string>& argv) {
    const std::string out = dir.File("call" + std::to_string(index));
    fs::remove(out);
    std::vector<std::string> args = {"-i", "PATH=" + dir.File("bin") + ":/usr/bin:/bin",
                                     "JOB_COMPLETION_INDEX=" + std::to_string(index), "STUB_OUT=" + out,
                                     "RUN_ID=0b7c6b1e-4f5a-4c53-9d0e-5f1d2c3b4a59"};
    for (const auto& [name, value] : env) args.push_back(name + "=" + value);
    args.insert(args.end(), {"sh", "-c", script});
    const auto r = testsupport::RunProgram("/usr/bin/env", args, dir.Path());
    argv.clear();
    cwd.clear();
    if (fs::exists(out)) {
      std::istringstream call(dir.Read("call" + std::to_string(index)));
      std::getline(call, cwd);
      for (std::string line; std::getline(call, line);) argv.push_back(line);
    }
    return r.status;
  };
  auto option = [](const std::vector<std::string>& argv, const std::string& name) {
    const auto at = std::find(argv.begin(), argv.end(), name);
    return at != argv.end() && at + 1 != argv.end() ? *(at + 1) : std::string("(missing)");
  };

  // The ConfigMap's scenario, then one with another team count and first
  // team: the start team follows the scenario, kept nowhere else.
  const auto rule = nlohmann::json::parse(scenarioText).at("规则");
  const std::string changed =
      ReplaceAll(ReplaceAll(scenarioText, "\"组数量\": " + std::to_string(rule.at("组数量").get<int>()), "\"组数量\": 5"),
                 "\"起始组\": " + std::to_string(rule.at("起始组").get<int>()), "\"起始组\": 10");
  ASSERT_NE(changed, scenarioText);
  const struct {
    std::string text;
    int teams;
    int first;
  } scenarios[] = {{scenarioText, rule.at("组数量").get<int>(), rule.value("起始组", 0)}, {changed, 5, 10}};
  std::vector<std::string> folders;
  for (const auto& sc : scenarios) {
    std::ofstream(scenarioFile) << sc.text;
    for (const int index : {0, 3}) {
      SCOPED_TRACE("index " + std::to_string(index) + ", 组数量 " + std::to_string(sc.teams));
      std::string cwdText;
      std::vector<std::string> argv;
      ASSERT_EQ(runPod(index, cwdText, argv), 0);
      ASSERT_GE(argv.size(), 1u);
      const fs::path cwd = cwdText;
      EXPECT_EQ(option(argv, "--start-team"), std::to_string(sc.first + index * sc.teams));
      EXPECT_EQ(option(argv, "--run-id"), "0b7c6b1e-4f5a-4c53-9d0e-5f1d2c3b4a59");
      // The log directory is relative, so the working folder holds the log and summary.
      EXPECT_EQ(cwd.parent_path(), fs::path(root + resultsMount)) << cwd;
      EXPECT_EQ(fs::path(option(argv, "--store")).parent_path(), cwd);
      EXPECT_EQ(argv.back(), scenarioFile);
      if (sc.teams != 5) folders.push_back(cwd);
    }
  }
  // A team count the pod cannot read: it stops before imtest runs.
  std::ofstream(scenarioFile) << ReplaceAll(changed, "\"组数量\": 5", "\"组数量\": \"5\"");
  std::string cwd;
  std::vector<std::string> argv;
  EXPECT_NE(runPod(1, cwd, argv), 0);
  EXPECT_TRUE(argv.empty()) << "imtest was called";
  EXPECT_NE(folders[0], folders[1]) << "two indexes share a folder";
}

}  // namespace
