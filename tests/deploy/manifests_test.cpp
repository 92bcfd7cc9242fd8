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

TEST_F(Manifests, ScenarioParsesAndItsTeamsAreTheJobsTeams) {
  const auto key = ScenarioKey();
  const auto scenario = nlohmann::json::parse(configMap["data"][key].as<std::string>());
  const auto& rule = scenario.at("规则");
  const auto env = Env();
  ASSERT_TRUE(env.contains("TEAMS"));
  EXPECT_EQ(std::to_string(rule.at("组数量").get<int>()), env.at("TEAMS"));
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
  std::ofstream(root + scenarioMount + "/" + key) << configMap["data"][key].as<std::string>();
  auto script = Script();
  for (const auto& mount : {scenarioMount, resultsMount}) script = ReplaceAll(script, mount + "/", root + mount + "/");

  fs::create_directories(dir.File("bin"));
  dir.Write("bin/imtest", "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } >\"$STUB_OUT\"\n");
  fs::permissions(dir.File("bin/imtest"), fs::perms::owner_all);

  const auto env = Env();
  const int teams = std::stoi(env.at("TEAMS"));
  std::vector<std::string> folders;
  for (const int index : {0, 3}) {
    std::vector<std::string> args = {"-i", "PATH=" + dir.File("bin") + ":/usr/bin:/bin",
                                     "JOB_COMPLETION_INDEX=" + std::to_string(index),
                                     "STUB_OUT=" + dir.File("call" + std::to_string(index))};
    for (const auto& [name, value] : env) args.push_back(name + "=" + value);
    args.insert(args.end(), {"sh", "-c", script});
    const auto r = testsupport::RunProgram("/usr/bin/env", args, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;

    std::istringstream call(dir.Read("call" + std::to_string(index)));
    std::vector<std::string> lines;
    for (std::string line; std::getline(call, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    const fs::path cwd = lines[0];
    const std::vector<std::string> argv(lines.begin() + 1, lines.end());
    auto option = [&](const std::string& name) {
      const auto at = std::find(argv.begin(), argv.end(), name);
      return at != argv.end() && at + 1 != argv.end() ? *(at + 1) : std::string("(missing)");
    };
    EXPECT_EQ(option("--start-team"), std::to_string(index * teams));
    // The log directory is relative, so the working folder holds the log and summary.
    EXPECT_EQ(cwd.parent_path(), fs::path(root + resultsMount)) << cwd;
    EXPECT_EQ(fs::path(option("--store")).parent_path(), cwd);
    EXPECT_EQ(argv.back(), root + scenarioMount + "/" + key);
    folders.push_back(cwd);
  }
  EXPECT_NE(folders[0], folders[1]) << "two indexes share a folder";
}

}  // namespace
